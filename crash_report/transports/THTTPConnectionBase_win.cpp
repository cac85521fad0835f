/*
 * Carries out the connection over WinInet loaded at run time. Open loads the library and opens a
 * session owned by a WinInetWatchdog, which bounds each call by timeoutMs_. It then connects to
 * the host, and only after that does the new session replace session_. SendOnce sends one request
 * through SendWinInetRequest, reads the answer with ReadResponse and works out the next location
 * with NextLocation; an expired watchdog turns any outcome into ERROR_INTERNET_TIMEOUT. Close
 * releases both handles, and the destructor closes the connection handle.
 */
#include "crash_report/transports/THTTPConnectionBase.h"

#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WinInetLibrary_win.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

namespace scryer {

struct WinInetSession {
    WinInetLibrary api;
    std::unique_ptr<WinInetWatchdog> watch; // owns the internet session
    HINTERNET connection = nullptr;
};

namespace {

constexpr DWORD kRequestFlags = 0x8460C200, kSecureRequestFlags = 0x84E0F200;

// The status, headers and body of a sent request; false when a read fails. `progress` (when set)
// follows the body from 95 to 100.
bool ReadResponse(const WinInetLibrary& api, WinInetWatchdog& watch, HINTERNET h, THTTPResponse& r,
                  const std::function<void(int)>& progress)
{
    std::string value;
    // A header that cannot be read leaves status 0 or an empty text; it does not fail the read.
    r.statusCode = api.QueryHeader(h, HTTP_QUERY_STATUS_CODE, value) ? std::atoi(value.c_str()) : 0;
    r.statusText = api.QueryHeader(h, HTTP_QUERY_STATUS_TEXT, value) ? value : "";
    r.rawHeaders = api.QueryHeader(h, HTTP_QUERY_RAW_HEADERS_CRLF, value) ? value : "";
    const long announced = api.QueryHeader(h, HTTP_QUERY_CONTENT_LENGTH, value) ? std::atol(value.c_str()) : 0;
    // Without a positive Content-Length, the expected size is 1, so progress jumps to 100 on the
    // first piece.
    const size_t expected = announced > 0 ? size_t(announced) : 1;
    r.rawBody.clear();
    for (;;) {
        char piece[4096];
        DWORD got = 0;
        // Each read runs under the watchdog, which fails it once the time bound passes; a read of
        // 0 bytes ends the body.
        if (!watch.Watch([&] { return api.InternetReadFile(h, piece, sizeof piece, &got); }))
            return false;
        if (got == 0)
            return true;
        r.rawBody.append(piece, got);
        if (progress)
            progress(int(std::min<size_t>(100, r.rawBody.size() * 5 / expected + 95)));
    }
}

// Where a response sends the request next: a Refresh page's "url=" or a redirect's Location;
// "" when it is the final page.
std::string NextLocation(const WinInetLibrary& api, HINTERNET request, int status)
{
    std::string next, value;
    // The "url=" part is found in a lowercased copy but cut from the original value, so the URL
    // keeps its case. Only a 200 page with a Refresh header is followed this way.
    if (status == 200 && api.QueryHeader(request, HTTP_QUERY_CUSTOM, value, "Refresh")) {
        std::string lower = value;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const size_t url = lower.find("url=");
        if (url != std::string::npos)
            next = value.substr(url + 4);
    } else if (status == 301 || status == 302 || status == 303) {
        api.QueryHeader(request, HTTP_QUERY_LOCATION, next);
    }
    // Surrounding blanks are trimmed; a value made only of blanks becomes "", which SendRequest
    // treats as the final page.
    next.erase(0, next.find_first_not_of(" \t\r\n"));
    next.erase(next.find_last_not_of(" \t\r\n") + 1);
    return next;
}

} // namespace

THTTPConnectionBase::~THTTPConnectionBase()
{
    // Only the connection handle is closed here; the session handle belongs to the watchdog, which
    // is destroyed together with session_.
    if (session_ && session_->connection)
        session_->api.InternetCloseHandle(session_->connection);
    delete session_;
}

bool THTTPConnectionBase::Open()
{
    Progress(0, 0);
    // Progress 0 is reported even when loading fails. The new session is built on the side, so a
    // failure leaves session_ unchanged.
    auto s = std::make_unique<WinInetSession>();
    // Without the library, Open returns false and throws nothing; requests then fail with error
    // -1.
    if (!s->api.Load())
        return false;
    const std::string proxy = proxyHost_ + ":" + std::to_string(proxyPort_);
    s->watch = std::make_unique<WinInetWatchdog>(s->api, timeoutMs_);
    // With a proxy, the session goes through proxyHost_:proxyPort_ and bypasses it for local
    // names; without one, the system's configured settings apply.
    s->watch->Own(s->api.InternetOpenA("ScryerLog", useProxy_ ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                                       useProxy_ ? proxy.c_str() : nullptr, useProxy_ ? "<local>" : nullptr, 0));
    if (s->watch->Session())
        s->connection =
            s->watch->Bound(s->api.InternetConnectA(s->watch->Session(), host_.c_str(), port_, user_.c_str(),
                                                    password_.c_str(), INTERNET_SERVICE_HTTP, 0x04400000, 0));
    // A session or connection that fails to open raises runtime_error instead of returning false.
    if (!s->connection)
        throw std::runtime_error("Cannot create an HTTP connection with the host: " + host_);
    // Only a working session replaces session_, and any earlier session object is deleted.
    delete session_;
    session_ = s.release();
    Progress(1, 0);
    return true;
}

void THTTPConnectionBase::Close()
{
    Progress(8, 0);
    bool ok = true;
    if (session_) {
        // Both handles are closed even when the first close fails. The failure is raised only
        // after Progress 9, so the dialog still gets both steps.
        ok = !session_->connection || session_->api.InternetCloseHandle(session_->connection);
        ok = session_->watch->CloseSession() && ok;
        // Clearing the handle makes Connected() false and keeps the destructor from closing it a
        // second time.
        session_->connection = nullptr;
    }
    Progress(9, 0);
    if (!ok)
        throw std::runtime_error("Cannot close the HTTP connection with the host: " + host_);
}

bool THTTPConnectionBase::Connected() const { return session_ && session_->connection && session_->watch->Session(); }

bool THTTPConnectionBase::SendOnce(const HttpRequestParts& parts, bool withProgress, THTTPResponse& r,
                                   std::string& location)
{
    const WinInetLibrary& api = session_->api;
    WinInetRequest wire;
    wire.verb = parts.verb.c_str();
    wire.object = parts.object;
    wire.flags = https_ ? kSecureRequestFlags : kRequestFlags;
    wire.https = https_;
    wire.context = DWORD_PTR(this);
    if (!parts.contentType.empty())
        wire.headers.push_back(parts.contentType);
    // Basic authorization is sent whenever the URL held a user or a password, as the base64 of
    // "user:password".
    if (!user_.empty() || !password_.empty())
        wire.headers.push_back("Authorization: Basic " + Transport().base64(user_ + ":" + password_));
    wire.proxyLogin = useProxy_ && (!proxyUser_.empty() || !proxyPassword_.empty());
    wire.proxyUser = proxyUser_;
    wire.proxyPassword = proxyPassword_;
    wire.body = &parts.body;
    wire.piece = 4096;
    wire.watch = session_->watch.get();
    if (withProgress && !parts.body.empty())
        wire.afterPiece = [&](size_t written) {
            // Upload progress rounds to the nearest percent: 1024 of 4096 body bytes gives (102400
            // + 2048) / 4096 = 25.
            Progress(6, int(std::min<size_t>(100, (written * 100 + parts.body.size() / 2) / parts.body.size())));
        };
    const WinInetSent sent = SendWinInetRequest(api, session_->connection, wire);
    // A request handle that came back after the watchdog expired is closed and reported as a
    // time-out, whatever the server answered.
    if (sent.request && session_->watch->Expired()) {
        api.InternetCloseHandle(sent.request);
        r.errorCode = int32_t(ERROR_INTERNET_TIMEOUT);
        r.errorText = api.ErrorText(ERROR_INTERNET_TIMEOUT);
        return false;
    }
    if (!sent.request) {
        const DWORD code = session_->watch->Expired() ? DWORD(ERROR_INTERNET_TIMEOUT) : sent.error;
        r.errorCode = int32_t(code);
        // The library's own error text is kept unless the code was replaced by the time-out or no
        // text came with it.
        r.errorText = sent.errorText.empty() || code != sent.error ? api.ErrorText(code) : sent.errorText;
        return false;
    }
    InternetHandle handle(api, sent.request);
    // The upload is marked complete before the answer is read; the body read then reports kind 6
    // again, from 95 to 100.
    if (withProgress)
        Progress(6, 100);
    const auto readProgress = [this](int percent) { Progress(6, percent); };
    if (!ReadResponse(api, *session_->watch, handle.get(), r,
                      withProgress ? std::function<void(int)>(readProgress) : nullptr) ||
        session_->watch->Expired()) {
        // A failed read takes its code from FailedCallError. An expired watchdog counts as a
        // time-out even when the read itself succeeded.
        const DWORD code = session_->watch->Expired() ? DWORD(ERROR_INTERNET_TIMEOUT) : FailedCallError();
        r.errorCode = int32_t(code);
        r.errorText = api.ErrorText(code);
        return false;
    }
    // The redirect target is read from the same request handle, and only after the whole body has
    // arrived.
    location = NextLocation(api, handle.get(), r.statusCode);
    return true;
}

} // namespace scryer
