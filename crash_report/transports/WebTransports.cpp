#include "crash_report/transports/WebTransports.h"

#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WebUrl.h"
#include "crash_report/transports/WinInetErrors.h"

#include <cmath>

namespace scryer {

namespace {

void UseProxyOf(const TScryerModuleOptions& options)
{
    const std::string address = options.ProxyAddress();
    SetWebProxy(address.empty() ? std::string() : address + ":" + std::to_string(options.ProxyServerPort()),
                options.ProxyLogin(), options.ProxyLoginPassword());
}

std::vector<std::string> StoredNames(const std::vector<std::string>& files)
{
    std::vector<std::string> names;
    for (const std::string& file : files)
        names.push_back(Transport().decorateFileName(file));
    return names;
}

std::vector<FormField> SplitFields(const std::vector<std::string>& entries)
{
    std::vector<FormField> fields;
    for (const std::string& entry : entries) {
        const size_t equal = entry.find('=');
        if (equal == std::string::npos)
            fields.push_back({entry, std::string()});
        else
            fields.push_back({entry.substr(0, equal), entry.substr(equal + 1)});
    }
    return fields;
}

UploadProgress WebProgress(const TransportJob& job)
{
    return [&job](int kind, size_t total, size_t done) {
        if (kind == 0) {
            job.site.ShowProgress(0);
            job.site.ShowStatus(job.options.Text(TextId::ConnectingServer));
        } else if (kind == 1) {
            job.site.ShowStatus(job.options.Text(TextId::ConnectedServer));
        } else if (kind == 2) {
            job.site.ShowStatus(job.options.Text(TextId::SendingMessage));
            job.site.ShowProgress(total ? static_cast<int>(std::lround(double(done) / double(total) * 100.0)) : 0);
        }
    };
}

// An upload to WebAddress: its host, WebServerPort in place of the address's own port when set
// (else the scheme's default, 0), the web login, the archive under its stored name, and the
// options' network time-out. Gives
// the address's path, which is the HTTP path or the FTP folder.
template <typename Upload> std::string AimUpload(const TransportJob& job, Upload& upload)
{
    const TScryerModuleOptions& options = job.options;
    UrlParts parts;
    SplitURL(options.WebAddress(), parts);
    upload.host = parts.host;
    upload.port = options.WebServerPort() ? static_cast<uint16_t>(options.WebServerPort()) : parts.port;
    upload.user = options.WebLogin();
    upload.password = options.WebLoginPassword();
    upload.files = job.files;
    upload.storedNames = StoredNames(job.files);
    upload.timeoutMs = options.NetworkTimeoutMs();
    return parts.path;
}

// The upload, the sending dialog closed, the code's warning.
template <typename Upload, typename Uploader>
bool SendUpload(const ReportTransport& transport, const Uploader& uploader, const Upload& upload,
                const TransportJob& job)
{
    std::string errorText;
    const int32_t result = uploader(upload, errorText, WebProgress(job));
    job.site.CloseProgress();
    return ReportWebCode(transport.Name(), transport.FailureCode(), result, errorText);
}

} // namespace

HttpTransport::HttpTransport(bool https, HttpUploader upload)
    : WiredTransport(https ? "HTTPS" : "HTTP", https ? eeWebHTTPSError : eeWebHTTPError, std::move(upload)),
      https_(https)
{
}

bool HttpTransport::Deliver(const TransportJob& job)
{
    job.site.BeginProgress();
    HttpUpload upload;
    upload.path = AimUpload(job, upload);
    upload.https = https_;
    upload.fields = SplitFields(job.site.WebFields());
    UseProxyOf(job.options);
    return job.files.empty() || SendUpload(*this, wire_, upload, job);
}

FtpTransport::FtpTransport(FtpUploader upload) : WiredTransport("FTP", eeWebFTPError, std::move(upload)) {}

bool FtpTransport::Deliver(const TransportJob& job)
{
    job.site.BeginProgress();
    FtpUpload upload;
    upload.folder = AimUpload(job, upload);
    UseProxyOf(job.options);
    return SendUpload(*this, wire_, upload, job);
}

bool ReportWebCode(const std::string& name, int warningCode, int32_t code, const std::string& errorText)
{
    if (code == 0)
        return true;
    std::string tail;
    if (code == -1)
        tail = kNoWinInetText;
    else if (!errorText.empty())
        tail = " (" + errorText + ")";
    ReportLibraryWarning(static_cast<TScryerLogErrorCode>(warningCode),
                         name + " error code: " + std::to_string(code) + tail);
    return false;
}

} // namespace scryer
