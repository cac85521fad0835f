// WinInet bound at run time: the 17 entry points the web transports use, all or nothing. Each
// user loads it and frees it when done.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

namespace scryer {

struct WinInetLibrary {
    HMODULE module = nullptr;
    decltype(&::InternetOpenA) InternetOpenA = nullptr;
    decltype(&::InternetConnectA) InternetConnectA = nullptr;
    decltype(&::HttpOpenRequestA) HttpOpenRequestA = nullptr;
    decltype(&::HttpAddRequestHeadersA) HttpAddRequestHeadersA = nullptr;
    decltype(&::HttpSendRequestA) HttpSendRequestA = nullptr;
    decltype(&::HttpSendRequestExA) HttpSendRequestExA = nullptr;
    decltype(&::InternetWriteFile) InternetWriteFile = nullptr;
    decltype(&::HttpEndRequestA) HttpEndRequestA = nullptr;
    decltype(&::HttpQueryInfoA) HttpQueryInfoA = nullptr;
    decltype(&::InternetCloseHandle) InternetCloseHandle = nullptr;
    decltype(&::InternetQueryOptionA) InternetQueryOptionA = nullptr;
    decltype(&::InternetSetOptionA) InternetSetOptionA = nullptr;
    decltype(&::FtpOpenFileA) FtpOpenFileA = nullptr;
    decltype(&::InternetGetLastResponseInfoA) InternetGetLastResponseInfoA = nullptr;
    decltype(&::InternetOpenUrlA) InternetOpenUrlA = nullptr;
    decltype(&::InternetReadFile) InternetReadFile = nullptr;
    decltype(&::InternetGetConnectedState) InternetGetConnectedState = nullptr;

    WinInetLibrary() = default;
    ~WinInetLibrary();
    WinInetLibrary(const WinInetLibrary&) = delete;
    WinInetLibrary& operator=(const WinInetLibrary&) = delete;

    bool Load();
    bool Loaded() const { return module != nullptr; }

    // A header by info level (HTTP_QUERY_CUSTOM: `name` is the header's name); false when absent.
    bool QueryHeader(HINTERNET request, DWORD level, std::string& value, const char* name = nullptr) const;
    // The server's response text for the thread's last error, else the built-in text, else the
    // system message.
    std::string ErrorText(DWORD code) const;
};

// An open WinInet handle, closed at the end of its scope.
class InternetHandle {
public:
    InternetHandle(const WinInetLibrary& api, HINTERNET h) : api_(api), h_(h) {}
    ~InternetHandle() { Close(); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    bool Close()
    {
        const bool ok = !h_ || api_.InternetCloseHandle(h_);
        h_ = nullptr;
        return ok;
    }

private:
    const WinInetLibrary& api_;
    HINTERNET h_;
};

} // namespace scryer
