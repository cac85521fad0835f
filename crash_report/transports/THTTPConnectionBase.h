// An HTTP connection for the bug-tracker submissions: GET, form-urlencoded and multipart POST
// requests with Basic authorization, proxy, bounded redirects and Refresh pages, over WinInet
// loaded at run time. Construction does no network work: the owner calls Open() once the object
// (and its Progress override) exists.
#pragma once

#include "crash_report/transports/MultipartBody.h"
#include "crash_report/transports/THTTPResponse.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scryer {

enum class RequestMethod { Get = 0, PostUrlEncoded = 1, PostMultipart = 2 };

struct WinInetSession; // the loaded library and the open handles

// What one request sends: its verb, the object of its request line, the content-type header line
// (or "") and the body.
struct HttpRequestParts {
    std::string verb, object, contentType, body;
};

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

    void SetRequest(const std::string& relativePath, RequestMethod method);
    void AddField(const std::string& name, const std::string& value);
    void AddFile(const std::string& name, const std::string& path);
    // WinInet missing: false with error code -1 and " - Cannot find the "wininet.dll" library.".
    virtual bool SendRequest(THTTPResponse& response, bool withProgress);
    bool ResponseMatches(const std::string& document, const std::string& mustContain,
                         const std::string& mustNotContain) const;
    // The request the method, fields and files make for `folder` + `document` + `query` (GET:
    // the fields in the query; POST: urlencoded or multipart with `boundary`).
    HttpRequestParts BuildRequest(const std::string& folder, const std::string& document, const std::string& query,
                                  const std::string& boundary) const;

    // Scraped fields from the last response's body.
    void AddInputField(const std::string& name);
    void AddTextareaField(const std::string& name);
    void AddSelectedOptionField(const std::string& name);
    void AddOptionField(const std::string& name, const std::string& optionText);
    // False when the input is missing or its count is already 9999 (nothing added then).
    bool AddCountedField(const std::string& name);
    void AddTitleField(const std::string& name, const std::string& version, const std::string& className,
                       const std::string& identifier);
    void AddSearchField(const std::string& name, const std::string& className, const std::string& identifier);

    const THTTPResponse& Response() const { return response_; }
    THTTPResponse& Response() { return response_; }
    const std::vector<FormField>& Fields() const { return fields_; }
    const std::string& Host() const { return host_; }
    uint16_t Port() const { return port_; }
    const std::string& Path() const { return path_; }
    const std::string& BasePath() const { return basePath_; }
    bool UsesHttps() const { return https_; }
    bool UsesProxy() const { return useProxy_; }

    static constexpr int kMaxRedirects = 10;

protected:
    THTTPResponse response_;
    std::string path_, basePath_;
    RequestMethod method_ = RequestMethod::Get;
    std::string host_, user_, password_;
    uint16_t port_ = 0;
    bool https_ = false, useProxy_ = false;
    std::string proxyHost_, proxyUser_, proxyPassword_;
    uint16_t proxyPort_ = 8080;
    std::vector<FormField> fields_;
    std::vector<std::pair<std::string, std::string>> files_; // name, path
    WinInetSession* session_ = nullptr;                      // owned; its type is the platform's
};

} // namespace scryer
