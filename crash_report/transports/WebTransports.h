// The web uploads behind the one transport interface: the report's archive in one multipart POST
// over HTTP or HTTPS, or in one FTP transfer, to WebAddress with the proxy of the options.
#pragma once

#include "crash_report/transports/ReportTransport.h"
#include "crash_report/transports/WebUploads.h"

#include <functional>

namespace scryer {

using HttpUploader = std::function<int32_t(const HttpUpload&, std::string& errorText, const UploadProgress&)>;
using FtpUploader = std::function<int32_t(const FtpUpload&, std::string& errorText, const UploadProgress&)>;

// WebDelivery 1 (HTTP) and 2 (HTTPS), with the custom web fields; no archive: nothing is sent
// and the attempt succeeds.
class HttpTransport : public WiredTransport<HttpUploader> {
public:
    explicit HttpTransport(bool https, HttpUploader upload = UploadFilesHTTP);

protected:
    bool Deliver(const TransportJob& job) override;

private:
    bool https_;
};

// WebDelivery 3: the archive into WebAddress's folder.
class FtpTransport : public WiredTransport<FtpUploader> {
public:
    explicit FtpTransport(FtpUploader upload = UploadFilesFTP);

protected:
    bool Deliver(const TransportJob& job) override;
};

// The warning for an upload's code (0: none, success): "<name> error code: <code>" with the
// missing library or the transfer's error text, under `warningCode`.
bool ReportWebCode(const std::string& name, int warningCode, int32_t code, const std::string& errorText);

} // namespace scryer
