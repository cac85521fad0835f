#include "crash_report/transports/WebUploads.h"

#include "crash_report/transports/WinInetErrors.h"

namespace scryer {

// Without WinInet both uploads report the library as missing.
int32_t UploadFilesHTTP(const HttpUpload&, std::string& errorText, const UploadProgress&)
{
    errorText.clear();
    return -1;
}

int32_t UploadFilesFTP(const FtpUpload& upload, std::string& errorText, const UploadProgress&)
{
    errorText.clear();
    return upload.files.empty() ? 0 : -1;
}

std::string WinInetErrorText(unsigned code) { return WinInetErrorTableText(code); }

} // namespace scryer
