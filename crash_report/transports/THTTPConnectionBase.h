// An HTTP connection for the bug-tracker submissions: GET, form-urlencoded and multipart POST
// requests with Basic authorization, proxy, bounded redirects and Refresh pages, over WinInet
// loaded at run time. Construction does no network work: the owner calls Open() once the object
// (and its Progress override) exists.
#pragma once

#include "crash_report/transports/HttpRequest.h"
#include "crash_report/transports/THTTPResponse.h"

#include <cstdint>
#include <string>

namespace scryer {

struct WinInetSession; // the loaded library and the open handles

class THTTPConnectionBase {
public:
    THTTPConnectionBase(const std::string& url, const std::string& proxy);
    virtual ~THTTPConnectionBase();
    THTTPConnectionBase(const THTTPConnectionBase&) = delete;
    THTTPConnectionBase& operator=(const THTTPConnectionBase&) = delete;

    // False when WinInet is missing; raises "Cannot create an HTTP connection with the host: %s".
    virtual bool Open();
    virtual void Close();
    virtual void Progress(int kind, int percent) = 0;

    // Sends `request` and reads the answer into Response() and `response`, following redirections
    // and Refresh pages on the same host (at most kMaxRedirects) as GET requests without fields.
    // Not connected (WinInet missing): false with error code -1 and " - Cannot find the
    // "wininet.dll" library.".
    virtual bool SendRequest(const FormRequest& request, THTTPResponse& response, bool withProgress);
    bool ResponseMatches(const std::string& document, const std::string& mustContain,
                         const std::string& mustNotContain) const;

    const THTTPResponse& Response() const { return response_; }
    THTTPResponse& Response() { return response_; }
    // The path a request asks for: the base path and the request's page.
    std::string PathOf(const FormRequest& request) const { return basePath_ + request.page; }
    const std::string& Host() const { return host_; }
    uint16_t Port() const { return port_; }
    const std::string& BasePath() const { return basePath_; }
    bool UsesHttps() const { return https_; }
    bool UsesProxy() const { return useProxy_; }
    // The bound of each wait (connecting, sending, each piece of the answer), for the next Open.
    void SetTimeoutMs(uint32_t timeoutMs) { timeoutMs_ = timeoutMs; }
    uint32_t TimeoutMs() const { return timeoutMs_; }

    static constexpr int kMaxRedirects = 10;

protected:
    // Whether Open() made the connection.
    virtual bool Connected() const;
    // One request out and its answer in: status, headers and body into `response`, and in
    // `location` where the answer sends the request next ("" for the final page). False with the
    // error code and text in `response`.
    virtual bool SendOnce(const HttpRequestParts& parts, bool withProgress, THTTPResponse& response,
                          std::string& location);

    THTTPResponse response_;
    std::string basePath_;
    std::string host_, user_, password_;
    uint16_t port_ = 0;
    bool https_ = false, useProxy_ = false;
    std::string proxyHost_, proxyUser_, proxyPassword_;
    uint16_t proxyPort_ = 8080;
    uint32_t timeoutMs_ = 30000;
    WinInetSession* session_ = nullptr; // owned; its type is the platform's
};

} // namespace scryer
