#include "crash_report/transports/THTTPConnectionBase.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WebUrl.h"
#include "crash_report/transports/WinInetLibrary_win.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

namespace scryer {

struct WinInetSession {
    WinInetLibrary api;
    HINTERNET internet = nullptr, connection = nullptr;
};

namespace {

constexpr DWORD kRequestFlags = 0x8460C200, kSecureRequestFlags = 0x84E0F200;
constexpr DWORD kIgnoreUnknownCa = 0x100;
const char kNoWinInet[] = " - Cannot find the \"wininet.dll\" library.";

bool SameHost(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

THTTPConnectionBase::~THTTPConnectionBase()
{
    if (session_) {
        WinInetLibrary& api = session_->api;
        if (session_->connection)
            api.InternetCloseHandle(session_->connection);
        if (session_->internet)
            api.InternetCloseHandle(session_->internet);
    }
    delete session_;
}

bool THTTPConnectionBase::Open()
{
    Progress(0, 0);
    auto s = std::make_unique<WinInetSession>();
    if (!s->api.Load())
        return false;
    const std::string proxy = proxyHost_ + ":" + std::to_string(proxyPort_);
    s->internet = s->api.InternetOpenA("ScryerLog", useProxy_ ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                                       useProxy_ ? proxy.c_str() : nullptr, useProxy_ ? "<local>" : nullptr, 0);
    if (s->internet)
        s->connection = s->api.InternetConnectA(s->internet, host_.c_str(), port_, user_.c_str(), password_.c_str(),
                                                INTERNET_SERVICE_HTTP, 0x04400000, 0);
    if (!s->connection) {
        if (s->internet)
            s->api.InternetCloseHandle(s->internet);
        throw std::runtime_error("Cannot create an HTTP connection with the host: " + host_);
    }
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
        WinInetLibrary& api = session_->api;
        ok = (!session_->connection || api.InternetCloseHandle(session_->connection)) &&
             (!session_->internet || api.InternetCloseHandle(session_->internet));
        session_->connection = session_->internet = nullptr;
    }
    Progress(9, 0);
    if (!ok)
        throw std::runtime_error("Cannot close the HTTP connection with the host: " + host_);
}

bool THTTPConnectionBase::SendRequest(THTTPResponse& out, bool withProgress)
{
    THTTPResponse r;
    auto fail = [&](DWORD code, const std::string& text) {
        r.errorCode = int32_t(code);
        r.errorText = text;
        response_ = r;
        out = r;
        return false;
    };
    if (!session_ || !session_->connection)
        return fail(DWORD(-1), kNoWinInet);
    const WinInetLibrary& api = session_->api;
    auto capture = [&] {
        const DWORD code = GetLastError();
        return fail(code, api.ErrorText(code));
    };

    std::string folder, document, query;
    SplitPathQuery(path_, folder, document, query);
    r.document = document;
    const DWORD flags = https_ ? kSecureRequestFlags : kRequestFlags;

    bool proxyChallenged = false;
    for (int hop = 0;; ++hop) {
        std::string verb = "GET", contentType, body, object = folder + document + query;
        if (method_ == RequestMethod::Get) {
            object = folder + document + QueryWithFields(query, fields_);
        } else if (method_ == RequestMethod::PostUrlEncoded) {
            verb = "POST";
            contentType = "Content-Type: application/x-www-form-urlencoded";
            body = UrlEncodedBody(fields_);
        } else {
            verb = "POST";
            const std::string boundary = MakeBoundary();
            contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
            std::vector<FormFile> files;
            for (const auto& [name, path] : files_)
                files.push_back({name, FileNameOf(path), FileContent(path)});
            body = ConnectionMultipartBody(boundary, fields_, files);
        }

        InternetHandle request(api, api.HttpOpenRequestA(session_->connection, verb.c_str(), object.c_str(), nullptr,
                                                         nullptr, nullptr, flags, DWORD_PTR(this)));
        if (!request)
            return capture();
        if (https_) {
            DWORD security = 0, size = sizeof security;
            api.InternetQueryOptionA(request.get(), INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
            security |= kIgnoreUnknownCa;
            api.InternetSetOptionA(request.get(), INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
        }
        if (!contentType.empty() &&
            !api.HttpAddRequestHeadersA(request.get(), contentType.c_str(), DWORD(-1), HTTP_ADDREQ_FLAG_ADD))
            return capture();
        if (!user_.empty() || !password_.empty()) {
            const std::string header = "Authorization: Basic " + Transport().base64(user_ + ":" + password_);
            if (!api.HttpAddRequestHeadersA(request.get(), header.c_str(), DWORD(-1), HTTP_ADDREQ_FLAG_ADD))
                return capture();
        }
        // After a 407 the login goes with the request itself: WinInet does not answer the
        // challenge of a request sent in pieces.
        if (proxyChallenged) {
            const std::string header =
                "Proxy-Authorization: Basic " + Transport().base64(proxyUser_ + ":" + proxyPassword_);
            if (!api.HttpAddRequestHeadersA(request.get(), header.c_str(), DWORD(-1), HTTP_ADDREQ_FLAG_ADD))
                return capture();
        }
        if (useProxy_ &&
            (!api.InternetSetOptionA(request.get(), INTERNET_OPTION_PROXY_USERNAME,
                                     const_cast<char*>(proxyUser_.c_str()), DWORD(proxyUser_.size())) ||
             !api.InternetSetOptionA(request.get(), INTERNET_OPTION_PROXY_PASSWORD,
                                     const_cast<char*>(proxyPassword_.c_str()), DWORD(proxyPassword_.size()))))
            return capture();

        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof buffers;
        buffers.dwBufferTotal = DWORD(body.size());
        if (!api.HttpSendRequestExA(request.get(), &buffers, nullptr, 0, 0))
            return capture();
        for (size_t written = 0; written < body.size();) {
            const DWORD piece = DWORD(std::min<size_t>(4096, body.size() - written));
            DWORD done = 0;
            if (!api.InternetWriteFile(request.get(), body.data() + written, piece, &done) || done != piece) {
                const bool ok = capture();
                api.HttpEndRequestA(request.get(), nullptr, 0, 0);
                return ok;
            }
            written += piece;
            if (withProgress)
                Progress(6, int(std::min<size_t>(100, (written * 100 + body.size() / 2) / body.size())));
        }
        if (!api.HttpEndRequestA(request.get(), nullptr, 0, 0))
            return capture();
        if (withProgress)
            Progress(6, 100);

        std::string value;
        r.statusCode = api.QueryHeader(request.get(), HTTP_QUERY_STATUS_CODE, value) ? std::atoi(value.c_str()) : 0;
        r.statusText = api.QueryHeader(request.get(), HTTP_QUERY_STATUS_TEXT, value) ? value : "";
        r.rawHeaders = api.QueryHeader(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, value) ? value : "";
        const long announced =
            api.QueryHeader(request.get(), HTTP_QUERY_CONTENT_LENGTH, value) ? std::atol(value.c_str()) : 0;
        const size_t expected = announced > 0 ? size_t(announced) : 1;
        r.rawBody.clear();
        for (;;) {
            char piece[4096];
            DWORD got = 0;
            if (!api.InternetReadFile(request.get(), piece, sizeof piece, &got))
                return capture();
            if (got == 0)
                break;
            r.rawBody.append(piece, got);
            if (withProgress)
                Progress(6, int(std::min<size_t>(100, r.rawBody.size() * 5 / expected + 95)));
        }

        if (r.statusCode == HTTP_STATUS_PROXY_AUTH_REQ && useProxy_ && !proxyChallenged &&
            (!proxyUser_.empty() || !proxyPassword_.empty())) {
            proxyChallenged = true;
            continue;
        }
        std::string next;
        if (r.statusCode == 200 && api.QueryHeader(request.get(), HTTP_QUERY_CUSTOM, value, "Refresh")) {
            std::string lower = value;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            const size_t url = lower.find("url=");
            if (url != std::string::npos)
                next = value.substr(url + 4);
        } else if (r.statusCode == 301 || r.statusCode == 302 || r.statusCode == 303) {
            api.QueryHeader(request.get(), HTTP_QUERY_LOCATION, next);
        }
        next.erase(0, next.find_first_not_of(" \t\r\n"));
        next.erase(next.find_last_not_of(" \t\r\n") + 1);
        if (next.empty()) {
            if (withProgress)
                Progress(7, 0);
            r.body = r.rawBody;
            for (char& c : r.body)
                if (static_cast<unsigned char>(c) < 32)
                    c = ' ';
            response_ = r;
            out = r;
            return true;
        }

        if (hop >= kMaxRedirects)
            return fail(0, "Too many redirections (" + std::to_string(kMaxRedirects) + ").");
        if (next.find("://") != std::string::npos) {
            UrlParts target;
            if (!SplitURL(next, target) || !SameHost(target.host, host_) ||
                (target.port ? target.port : (SameHost(target.scheme, "https") ? 443 : 80)) != port_)
                return fail(0, "Redirection to another host: " + next);
            next = "/" + target.path;
        }
        std::string newFolder;
        SplitPathQuery(next, newFolder, document, query);
        if (!newFolder.empty())
            folder = newFolder;
        r.document = document;
        method_ = RequestMethod::Get;
        fields_.clear();
        files_.clear();
    }
}

} // namespace scryer
