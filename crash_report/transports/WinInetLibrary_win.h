// WinInet bound at run time: the 17 entry points the web transports use, all or nothing. Each
// user loads it and frees it when done.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Bounds every blocking call of one WinInet session by a time-out. Each handle gets the
// time-out as its connect, send and receive time-outs; and a call that outlasts it has the
// session's handle closed from a thread of the watchdog's own, which cancels the call, since some
// WinInet versions bound neither an FTP server's greeting nor its replies by those options.
class WinInetWatchdog {
public:
    WinInetWatchdog(const WinInetLibrary& api, uint32_t timeoutMs);
    ~WinInetWatchdog() { CloseSession(); }
    WinInetWatchdog(const WinInetWatchdog&) = delete;
    WinInetWatchdog& operator=(const WinInetWatchdog&) = delete;

    // Takes over the session from InternetOpen (nullptr when it failed).
    void Own(HINTERNET session);
    HINTERNET Session() const { return session_; }
    // Stops the watch and closes the session unless the watchdog closed it already; false when
    // the close failed.
    bool CloseSession();
    // Gives a connection or request handle the time-outs; returns it.
    HINTERNET Bound(HINTERNET h) const;
    // Runs one blocking call under the watch; the call's last error is kept across the watch's
    // own bookkeeping.
    template <typename Call> auto Watch(Call call)
    {
        Arm();
        const auto result = call();
        const DWORD error = GetLastError();
        Disarm();
        SetLastError(error);
        return result;
    }
    // A call outlasted the time-out: WinInet's own time-out ended it, or the watchdog did. What
    // such a call returned is not to be trusted: some WinInet versions take a request whose
    // answer never came for one answered with status 200.
    bool Expired() const;
    uint32_t TimeoutMs() const { return timeoutMs_; }

    struct State; // shared with the watching thread, which may outlive this object

private:
    void Arm();
    void Disarm();

    const WinInetLibrary& api_;
    uint32_t timeoutMs_;
    HINTERNET session_ = nullptr;
    std::shared_ptr<State> state_;
};

// One HTTP request as the web transports send it: opened on a connection, its headers added, its
// body written in pieces and ended. A proxy that asks for its login (407) gets one answer: the
// request again, with the proxy's Basic credentials. Both the tracker connection and the report
// upload send through this.
struct WinInetRequest {
    const char* verb = "GET";
    std::string object; // folder, document and query
    DWORD flags = 0;
    bool https = false;
    DWORD_PTR context = 0;
    std::vector<std::string> headers; // whole header lines
    bool proxyLogin = false;          // a proxy is used and its login is set
    std::string proxyUser, proxyPassword;
    const std::string* body = nullptr;
    size_t piece = 4096;
    std::function<void(size_t written)> afterPiece;
    WinInetWatchdog* watch = nullptr; // bounds each call and gives the request its time-outs
};

// The error of the WinInet call that just failed. A failure whose error was lost on the way (0)
// is still a failure: it must never read as a success.
inline DWORD FailedCallError()
{
    const DWORD error = GetLastError();
    return error ? error : DWORD(ERROR_INTERNET_INTERNAL_ERROR);
}

struct WinInetSent {
    HINTERNET request = nullptr; // open after a sent request: the caller reads and closes it
    DWORD error = 0;             // the failure's code, when there is no request
    std::string errorText;       // its text, when it is not the code's own
};

WinInetSent SendWinInetRequest(const WinInetLibrary& api, HINTERNET connection, const WinInetRequest& r);

// The text of a value refused in a protocol line: "<what> "<value>" holds a line break or NUL
// character.", and the code such refusals report.
constexpr DWORD kRefusedValueCode = ERROR_INVALID_PARAMETER;
std::string RefusedValueText(const std::string& what, const std::string& value);

} // namespace scryer
