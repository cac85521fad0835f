// Uploading the report files: one multipart POST over HTTP(S), or one FTP transfer per file.
// Results: 0 success, -1 WinInet missing, else the HTTP status or the WinInet/system error code.
#pragma once

#include "crash_report/transports/MultipartBody.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scryer {

// kind 0 before connecting, 1 connected, 2 after each written piece.
using UploadProgress = std::function<void(int kind, size_t total, size_t done)>;

struct HttpUpload {
    std::string host, user, password;
    bool https = false;
    uint16_t port = 80;
    std::string path;
    std::vector<FormField> fields;
    std::vector<std::string> storedNames, files; // same length
    uint32_t timeoutMs = 30000;                  // bounds each wait: connecting, each send, the answer
};

struct FtpUpload {
    std::string host, user, password;
    uint16_t port = 21;
    std::string folder;
    std::vector<std::string> storedNames, files;
    uint32_t timeoutMs = 30000; // bounds each wait: connecting, each command's reply, each send
};

// The process-wide proxy of the uploads ("host:port"; empty: none).
struct WebProxySettings {
    std::string hostPort, user, password;
};
void SetWebProxy(const std::string& hostPort, const std::string& user, const std::string& password);
const WebProxySettings& WebProxy();

// A wait that outlasts the time-out ends the upload with ERROR_INTERNET_TIMEOUT.
// Any 2xx status is success.
int32_t UploadFilesHTTP(const HttpUpload& upload, std::string& errorText, const UploadProgress& progress);
// Every write and the final close of each file are checked.
int32_t UploadFilesFTP(const FtpUpload& upload, std::string& errorText, const UploadProgress& progress);

// The server's text for the thread's last WinInet error, else the built-in text for the code.
std::string WinInetErrorText(unsigned code);

} // namespace scryer
