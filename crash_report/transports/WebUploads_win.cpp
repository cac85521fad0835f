#include "crash_report/transports/WebUploads.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WebUrl.h"
#include "crash_report/transports/WinInetErrors.h"
#include "crash_report/transports/WinInetLibrary_win.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace scryer {

namespace {

constexpr DWORD kUploadFlags = 0x8468C200, kSecureUploadFlags = 0x84E8F200;

// The session, owned by `watch` with its time-outs.
void OpenSession(const WinInetLibrary& api, WinInetWatchdog& watch)
{
    const WebProxySettings& proxy = WebProxy();
    const bool useProxy = !proxy.hostPort.empty();
    watch.Own(api.InternetOpenA("ScryerLog", useProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                                useProxy ? proxy.hostPort.c_str() : nullptr, useProxy ? "<local>" : nullptr, 0));
}

// Writes `data` in pieces of 1024 bytes; false at the first piece that did not go out whole.
bool WriteAll(const WinInetLibrary& api, WinInetWatchdog& watch, HINTERNET h, const std::string& data,
              const std::function<void(size_t)>& after)
{
    for (size_t written = 0; written < data.size();) {
        const DWORD piece = DWORD(std::min<size_t>(1024, data.size() - written));
        DWORD done = 0;
        if (!watch.Watch([&] { return api.InternetWriteFile(h, data.data() + written, piece, &done); }) ||
            done != piece)
            return false;
        written += piece;
        after(written);
    }
    return true;
}

// A proxy address with a line break would reach the request WinInet sends to it.
int32_t RefusedProxy(std::string& errorText)
{
    if (!HasLineBreakOrNul(WebProxy().hostPort))
        return 0;
    errorText = RefusedValueText("The proxy address", WebProxy().hostPort);
    return int32_t(kRefusedValueCode);
}

int32_t HttpResult(const WinInetLibrary& api, WinInetWatchdog& watch, const HttpUpload& u, std::string& errorText,
                   const UploadProgress& progress)
{
    if (const int32_t refused = RefusedProxy(errorText))
        return refused;
    const std::string boundary = MakeBoundary();
    std::vector<FormFile> files;
    for (size_t i = 0; i < u.files.size(); ++i)
        files.push_back(
            {"", i < u.storedNames.size() ? u.storedNames[i] : FileNameOf(u.files[i]), FileContent(u.files[i])});
    const std::string body = UploadMultipartBody(boundary, u.fields, files);

    progress(0, body.size(), 0);
    if (!watch.Session())
        return int32_t(FailedCallError());
    InternetHandle connection(api, watch.Bound(watch.Watch([&] {
        return api.InternetConnectA(watch.Session(), u.host.c_str(), u.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0,
                                    0);
    })));
    if (!connection)
        return int32_t(FailedCallError());
    progress(1, body.size(), 0);

    const WebProxySettings& proxy = WebProxy();
    WinInetRequest request;
    request.verb = "POST";
    request.object = u.path;
    request.flags = u.https ? kSecureUploadFlags : kUploadFlags;
    request.https = u.https;
    request.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    if (!u.user.empty() || !u.password.empty())
        request.headers.push_back("Authorization: Basic " + Transport().base64(u.user + ":" + u.password));
    request.proxyLogin = !proxy.user.empty() || !proxy.password.empty();
    request.proxyUser = proxy.user;
    request.proxyPassword = proxy.password;
    request.body = &body;
    request.piece = 1024;
    request.afterPiece = [&](size_t done) { progress(2, body.size(), done); };
    request.watch = &watch;
    const WinInetSent sent = SendWinInetRequest(api, connection.get(), request);
    if (!sent.request) {
        errorText = sent.errorText;
        return int32_t(sent.error);
    }
    InternetHandle handle(api, sent.request);

    std::string status, text;
    if (!api.QueryHeader(handle.get(), HTTP_QUERY_STATUS_CODE, status)) {
        // An answer that never came may leave no error of its own.
        const DWORD error = GetLastError();
        return int32_t(error ? error : DWORD(ERROR_HTTP_HEADER_NOT_FOUND));
    }
    char* end = nullptr;
    const long code = std::strtol(status.c_str(), &end, 10);
    const int32_t result = (status.empty() || *end) ? INT32_MAX : int32_t(code);
    if (result >= 200 && result <= 299)
        return 0;
    if (api.QueryHeader(handle.get(), HTTP_QUERY_STATUS_TEXT, text))
        errorText = text;
    return result;
}

// The last server reply is a refusal (4xx or 5xx).
bool TransferRefused(const WinInetLibrary& api)
{
    char text[512] = {};
    DWORD error = 0, size = sizeof text;
    if (!api.InternetGetLastResponseInfoA(&error, text, &size) || size < 3)
        return false;
    return (text[0] == '4' || text[0] == '5') && text[1] >= '0' && text[1] <= '9' && text[2] >= '0' && text[2] <= '9';
}

// The FTP commands carry the login, the folder and each file name as they are: a line break in
// one of them would send a command of its own.
int32_t RefusedFtpValue(const FtpUpload& u, std::string& errorText)
{
    const std::pair<const char*, const std::string*> values[] = {
        {"The FTP user name", &u.user}, {"The FTP password", &u.password}, {"The FTP folder", &u.folder}};
    for (const auto& [what, value] : values)
        if (HasLineBreakOrNul(*value)) {
            // The password is not shown.
            errorText = value == &u.password ? std::string("The FTP password holds a line break or NUL character.")
                                             : RefusedValueText(what, *value);
            return int32_t(kRefusedValueCode);
        }
    for (const std::string& name : u.storedNames)
        if (HasLineBreakOrNul(name)) {
            errorText = RefusedValueText("The file name", name);
            return int32_t(kRefusedValueCode);
        }
    return RefusedProxy(errorText);
}

int32_t FtpResult(const WinInetLibrary& api, WinInetWatchdog& watch, const FtpUpload& u, std::string& errorText,
                  const UploadProgress& progress)
{
    if (const int32_t refused = RefusedFtpValue(u, errorText))
        return refused;
    size_t total = 0;
    for (const std::string& f : u.files) {
        std::ifstream in(f, std::ios::binary | std::ios::ate);
        if (in)
            total += size_t(in.tellg());
    }
    progress(0, total, 0);
    if (!watch.Session())
        return int32_t(FailedCallError());
    // The FTP connection waits for the server's greeting and the login's replies.
    InternetHandle connection(api, watch.Bound(watch.Watch([&] {
        return api.InternetConnectA(watch.Session(), u.host.c_str(), u.port, u.user.c_str(), u.password.c_str(),
                                    INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    })));
    if (!connection)
        return int32_t(FailedCallError());
    progress(1, total, 0);

    for (size_t i = 0; i < u.files.size(); ++i) {
        const auto data = FileContent(u.files[i]);
        if (!data)
            continue;
        std::string remote = u.folder;
        if (!remote.empty() && remote.back() != '/')
            remote += '/';
        remote += FileNameOf(i < u.storedNames.size() ? u.storedNames[i] : u.files[i]);
        InternetHandle file(api, watch.Bound(watch.Watch([&] {
            return api.FtpOpenFileA(connection.get(), remote.c_str(), GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
        })));
        if (!file)
            return int32_t(FailedCallError());
        if (!WriteAll(api, watch, file.get(), *data, [&](size_t done) { progress(2, total, done); }))
            return int32_t(FailedCallError());
        // The server's verdict on the transfer arrives with the close; some WinInet versions
        // close without judging it, so its reply is read too.
        if (!watch.Watch([&] { return file.Close(); }))
            return int32_t(FailedCallError());
        if (TransferRefused(api))
            return ERROR_INTERNET_EXTENDED_ERROR;
    }
    return 0;
}

// One upload on a session under a watchdog. An upload with a wait that outlasted the time-out
// has failed with the time-out, whatever the ended call and the calls after it returned.
template <typename Upload>
int32_t Bounded(const WinInetLibrary& api, uint32_t timeoutMs, std::string& errorText, const Upload& upload)
{
    int32_t result = 0;
    bool expired = false;
    {
        WinInetWatchdog watch(api, timeoutMs);
        OpenSession(api, watch);
        result = upload(watch);
        expired = watch.Expired();
    }
    if (expired) {
        result = ERROR_INTERNET_TIMEOUT;
        errorText.clear();
    }
    if (result != 0 && errorText.empty())
        errorText = api.ErrorText(DWORD(result));
    return result;
}

} // namespace

int32_t UploadFilesHTTP(const HttpUpload& upload, std::string& errorText, const UploadProgress& progress)
{
    errorText.clear();
    WinInetLibrary api;
    if (!api.Load())
        return -1;
    return Bounded(api, upload.timeoutMs, errorText, [&](WinInetWatchdog& watch) {
        return HttpResult(
            api, watch, upload, errorText, progress ? progress : [](int, size_t, size_t) {});
    });
}

int32_t UploadFilesFTP(const FtpUpload& upload, std::string& errorText, const UploadProgress& progress)
{
    errorText.clear();
    if (upload.files.empty())
        return 0;
    WinInetLibrary api;
    if (!api.Load())
        return -1;
    return Bounded(api, upload.timeoutMs, errorText, [&](WinInetWatchdog& watch) {
        return FtpResult(
            api, watch, upload, errorText, progress ? progress : [](int, size_t, size_t) {});
    });
}

std::string WinInetErrorText(unsigned code)
{
    WinInetLibrary api;
    api.Load();
    return api.ErrorText(code);
}

} // namespace scryer
