#include "crash_report/transports/WinInetLibrary_win.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WinInetErrors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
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

struct WinInetWatchdog::State {
    std::mutex lock;
    std::condition_variable wake;
    decltype(&::InternetCloseHandle) close = nullptr;
    HINTERNET session = nullptr; // while the watchdog may close it
    bool armed = false, stopped = false, cut = false, outlasted = false;
    std::chrono::steady_clock::time_point deadline;
};

namespace {

// The watchdog's thread. It touches the library only under the lock and never once the owner
// has stopped it, so it may end after the owner freed the library (it is detached: an owner that
// runs under the system's loader lock cannot wait for a thread to start or end).
void WatchSession(std::shared_ptr<WinInetWatchdog::State> s)
{
    std::unique_lock<std::mutex> hold(s->lock);
    while (!s->stopped) {
        if (!s->armed) {
            s->wake.wait(hold);
            continue;
        }
        s->wake.wait_until(hold, s->deadline);
        if (s->armed && !s->stopped && std::chrono::steady_clock::now() >= s->deadline) {
            s->cut = true;
            s->armed = false;
            if (s->session)
                s->close(s->session);
            s->session = nullptr;
        }
    }
}

template <typename Call> auto Watched(WinInetWatchdog* watch, Call call) { return watch ? watch->Watch(call) : call(); }

} // namespace

WinInetWatchdog::WinInetWatchdog(const WinInetLibrary& api, uint32_t timeoutMs)
    : api_(api), timeoutMs_(timeoutMs), state_(std::make_shared<State>())
{
    state_->close = api.InternetCloseHandle;
}

bool WinInetWatchdog::CloseSession()
{
    HINTERNET open = nullptr;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopped = true;
        open = state_->session;
        state_->session = nullptr;
    }
    state_->wake.notify_all();
    session_ = nullptr;
    return !open || api_.InternetCloseHandle(open);
}

void WinInetWatchdog::Own(HINTERNET session)
{
    session_ = Bound(session);
    if (!session)
        return;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->session = session;
    }
    try {
        std::thread(WatchSession, state_).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the handles' own time-outs still bound the calls.
    }
}

HINTERNET WinInetWatchdog::Bound(HINTERNET h) const
{
    if (!h)
        return h;
    DWORD ms = timeoutMs_;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        api_.InternetSetOptionA(h, option, &ms, sizeof ms);
    return h;
}

void WinInetWatchdog::Arm()
{
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->armed = true;
        state_->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    }
    state_->wake.notify_all();
}

void WinInetWatchdog::Disarm()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    // WinInet's own time-out starts a moment after the watch: a call it ended returns at the
    // deadline give or take the clocks' steps.
    if (state_->armed && std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= state_->deadline)
        state_->outlasted = true;
    state_->armed = false;
}

bool WinInetWatchdog::Expired() const
{
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->cut || state_->outlasted;
}

std::string RefusedValueText(const std::string& what, const std::string& value)
{
    return what + " \"" + ShowLineBreaks(value) + "\" holds a line break or NUL character.";
}

namespace {

constexpr DWORD kIgnoreUnknownCa = 0x100;

// One attempt; `proxyAnswer` adds the proxy's credentials to the request itself.
WinInetSent SendOnce(const WinInetLibrary& api, HINTERNET connection, const WinInetRequest& r, bool proxyAnswer)
{
    WinInetSent sent;
    const auto failed = [&](HINTERNET open) {
        sent.error = FailedCallError();
        if (open)
            api.InternetCloseHandle(open);
        sent.request = nullptr;
        return sent;
    };
    HINTERNET h =
        api.HttpOpenRequestA(connection, r.verb, r.object.c_str(), nullptr, nullptr, nullptr, r.flags, r.context);
    if (!h)
        return failed(nullptr);
    if (r.watch)
        r.watch->Bound(h);
    if (r.https) {
        DWORD security = 0, size = sizeof security;
        api.InternetQueryOptionA(h, INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
        security |= kIgnoreUnknownCa;
        api.InternetSetOptionA(h, INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
    }
    std::vector<std::string> headers = r.headers;
    // WinInet does not answer a proxy's challenge to a request sent in pieces: the login goes
    // with the request itself.
    if (proxyAnswer)
        headers.push_back("Proxy-Authorization: Basic " + Transport().base64(r.proxyUser + ":" + r.proxyPassword));
    for (const std::string& header : headers)
        if (!api.HttpAddRequestHeadersA(h, header.c_str(), DWORD(-1), HTTP_ADDREQ_FLAG_ADD))
            return failed(h);
    if (r.proxyLogin &&
        (!api.InternetSetOptionA(h, INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>(r.proxyUser.c_str()),
                                 DWORD(r.proxyUser.size())) ||
         !api.InternetSetOptionA(h, INTERNET_OPTION_PROXY_PASSWORD, const_cast<char*>(r.proxyPassword.c_str()),
                                 DWORD(r.proxyPassword.size()))))
        return failed(h);

    static const std::string none;
    const std::string& body = r.body ? *r.body : none;
    INTERNET_BUFFERSA buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = DWORD(body.size());
    if (!Watched(r.watch, [&] { return api.HttpSendRequestExA(h, &buffers, nullptr, 0, 0); }))
        return failed(h);
    for (size_t written = 0; written < body.size();) {
        const DWORD piece = DWORD(std::min(r.piece, body.size() - written));
        DWORD done = 0;
        if (!Watched(r.watch, [&] { return api.InternetWriteFile(h, body.data() + written, piece, &done); }) ||
            done != piece) {
            sent.error = FailedCallError();
            Watched(r.watch, [&] { return api.HttpEndRequestA(h, nullptr, 0, 0); });
            api.InternetCloseHandle(h);
            return sent;
        }
        written += piece;
        if (r.afterPiece)
            r.afterPiece(written);
    }
    if (!Watched(r.watch, [&] { return api.HttpEndRequestA(h, nullptr, 0, 0); }))
        return failed(h);
    sent.request = h;
    return sent;
}

} // namespace

WinInetSent SendWinInetRequest(const WinInetLibrary& api, HINTERNET connection, const WinInetRequest& r)
{
    if (HasLineBreakOrNul(r.object)) {
        WinInetSent refused;
        refused.error = kRefusedValueCode;
        refused.errorText = RefusedValueText("The request path", r.object);
        return refused;
    }
    WinInetSent sent = SendOnce(api, connection, r, false);
    std::string status;
    if (!sent.request || !r.proxyLogin || !api.QueryHeader(sent.request, HTTP_QUERY_STATUS_CODE, status) ||
        std::atoi(status.c_str()) != HTTP_STATUS_PROXY_AUTH_REQ)
        return sent;
    // The challenge's page is read to its end so that the connection can carry the answer.
    char drain[4096];
    DWORD got = 0;
    while (Watched(r.watch, [&] { return api.InternetReadFile(sent.request, drain, sizeof drain, &got); }) && got > 0) {
    }
    api.InternetCloseHandle(sent.request);
    return SendOnce(api, connection, r, true);
}

} // namespace scryer
