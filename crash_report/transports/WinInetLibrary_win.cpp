#include "crash_report/transports/WinInetLibrary_win.h"

#include "crash_report/transports/WinInetErrors.h"

#include <vector>

namespace scryer {

namespace {

template <typename F> bool Bind(HMODULE module, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return slot != nullptr;
}

std::string SystemMessage(DWORD code)
{
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

} // namespace

WinInetLibrary::~WinInetLibrary()
{
    if (module)
        FreeLibrary(module);
}

bool WinInetLibrary::Load()
{
    if (module)
        return true;
    module = LoadLibraryA("wininet.dll");
    if (!module)
        return false;
    const bool all =
        Bind(module, InternetOpenA, "InternetOpenA") && Bind(module, InternetConnectA, "InternetConnectA") &&
        Bind(module, HttpOpenRequestA, "HttpOpenRequestA") &&
        Bind(module, HttpAddRequestHeadersA, "HttpAddRequestHeadersA") &&
        Bind(module, HttpSendRequestA, "HttpSendRequestA") && Bind(module, HttpSendRequestExA, "HttpSendRequestExA") &&
        Bind(module, InternetWriteFile, "InternetWriteFile") && Bind(module, HttpEndRequestA, "HttpEndRequestA") &&
        Bind(module, HttpQueryInfoA, "HttpQueryInfoA") && Bind(module, InternetCloseHandle, "InternetCloseHandle") &&
        Bind(module, InternetQueryOptionA, "InternetQueryOptionA") &&
        Bind(module, InternetSetOptionA, "InternetSetOptionA") && Bind(module, FtpOpenFileA, "FtpOpenFileA") &&
        Bind(module, InternetGetLastResponseInfoA, "InternetGetLastResponseInfoA") &&
        Bind(module, InternetOpenUrlA, "InternetOpenUrlA") && Bind(module, InternetReadFile, "InternetReadFile") &&
        Bind(module, InternetGetConnectedState, "InternetGetConnectedState");
    if (!all) {
        FreeLibrary(module);
        module = nullptr;
    }
    return all;
}

bool WinInetLibrary::QueryHeader(HINTERNET request, DWORD level, std::string& value, const char* name) const
{
    std::vector<char> buffer(11, '\0');
    for (int round = 0; round < 2; ++round) {
        if (name)
            lstrcpynA(buffer.data(), name, int(buffer.size()));
        DWORD size = DWORD(buffer.size());
        DWORD index = 0;
        if (HttpQueryInfoA(request, level, buffer.data(), &size, &index)) {
            value.assign(buffer.data(), size);
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
        buffer.assign(size_t(size) + 1 + (name ? lstrlenA(name) : 0), '\0');
    }
    return false;
}

std::string WinInetLibrary::ErrorText(DWORD code) const
{
    if (module) {
        char text[3000] = {};
        DWORD error = 0, size = sizeof text;
        if (InternetGetLastResponseInfoA(&error, text, &size) && size > 0 && text[0])
            return std::string(text, size < sizeof text ? size : sizeof text - 1);
    }
    std::string table = WinInetErrorTableText(code);
    return table.empty() ? SystemMessage(code) : table;
}

} // namespace scryer
