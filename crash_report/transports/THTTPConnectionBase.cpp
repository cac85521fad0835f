/*
 * Holds the platform-independent part of the tracker connection. The constructor splits the target
 * URL and an optional proxy into the fields that Open later uses. SendRequest drives SendOnce
 * through redirections, and ResponseMatches tests the last answer kept in response_.
 */
#include "crash_report/transports/THTTPConnectionBase.h"

#include "crash_report/transports/WebUrl.h"
#include "crash_report/transports/WinInetErrors.h"

namespace scryer {

namespace {

bool ContainsNoCase(const std::string& text, const std::string& what)
{
    // Only ASCII letters are folded, so the comparison does not depend on the locale.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    };
    return lower(text).find(lower(what)) != std::string::npos;
}

} // namespace

THTTPConnectionBase::THTTPConnectionBase(const std::string& url, const std::string& proxy)
{
    UrlParts parts;
    SplitURL(url, parts);
    host_ = parts.host;
    user_ = parts.user;
    password_ = parts.password;
    // The scheme counts as HTTPS only when it has five letters and is "https" in any case; with no
    // port given, 443 or 80 is used.
    https_ = parts.scheme.size() == 5 && ContainsNoCase(parts.scheme, "https");
    port_ = parts.port ? parts.port : (https_ ? 443 : 80);
    // The query is cut off and a trailing "/" is ensured, so a path ending in "bugs?x=1" becomes
    // one ending in "bugs/", and request pages are appended to it.
    basePath_ = parts.path.substr(0, parts.path.find('?'));
    if (basePath_.empty() || basePath_.back() != '/')
        basePath_ += '/';
    // A proxy text starting with ":" (a port with no host) counts as no proxy; a proxy with no
    // port gets 8080.
    if (!proxy.empty() && proxy[0] != ':') {
        UrlParts p;
        SplitURL(proxy, p);
        proxyHost_ = p.host;
        proxyPort_ = p.port ? p.port : 8080;
        proxyUser_ = p.user;
        proxyPassword_ = p.password;
        useProxy_ = true;
    }
}

bool THTTPConnectionBase::SendRequest(const FormRequest& request, THTTPResponse& out, bool withProgress)
{
    THTTPResponse r;
    // Every return goes through answer, so response_ and the caller's copy both hold the last
    // attempt, whether it succeeded or failed.
    const auto answer = [&](bool ok) {
        response_ = r;
        out = r;
        return ok;
    };
    const auto fail = [&](int32_t code, const std::string& text) {
        r.errorCode = code;
        r.errorText = text;
        return answer(false);
    };
    if (!Connected())
        return fail(-1, kNoWinInetText);
    RequestTarget target = SplitRequestTarget(PathOf(request));
    FormRequest current = request;
    // Hop 0 sends the caller's request. Each redirection sends an empty request to the new target.
    // A location that arrives at hop kMaxRedirects fails.
    for (int hop = 0;; ++hop) {
        r.document = target.document;
        std::string location;
        if (!SendOnce(BuildRequest(current, target, MakeBoundary()), withProgress, r, location))
            return answer(false);
        if (location.empty()) {
            if (withProgress)
                Progress(7, 0);
            r.SetBody(r.rawBody);
            return answer(true);
        }
        if (hop >= kMaxRedirects)
            return fail(0, "Too many redirections (" + std::to_string(kMaxRedirects) + ").");
        std::string refusal;
        // RedirectedTarget refuses a target that the connection cannot follow and gives the reason
        // in `refusal`.
        if (!RedirectedTarget(location, host_, port_, target, refusal))
            return fail(0, refusal);
        current = FormRequest{};
    }
}

bool THTTPConnectionBase::ResponseMatches(const std::string& document, const std::string& mustContain,
                                          const std::string& mustNotContain) const
{
    // The document must match in length and, ignoring case, in text: "Show_Bug.cgi" matches
    // "show_bug.cgi", but "bug.cgi" does not. An empty argument skips its test.
    if (!document.empty() &&
        !(document.size() == response_.document.size() && ContainsNoCase(response_.document, document)))
        return false;
    if (!mustContain.empty() && !ContainsNoCase(response_.body, mustContain))
        return false;
    if (!mustNotContain.empty())
        return !ContainsNoCase(response_.body, mustNotContain);
    return true;
}

} // namespace scryer
