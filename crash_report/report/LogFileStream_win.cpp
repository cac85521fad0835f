#include "crash_report/report/LogFileStream.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

#include <algorithm>

namespace scryer {

namespace {

std::string Failure(const char* what, const std::string& path)
{
    return std::string(what) + " \"" + path + "\". " + orv::SysErrorMessage(GetLastError());
}

class WinLogFile final : public TLogFileStream {
public:
    WinLogFile(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    ~WinLogFile() override { CloseHandle(file_); }

    std::string ReadAll() override
    {
        std::string bytes;
        if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            throw orv::EReadError(Failure("Cannot read file", path_));
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file_, buffer, sizeof buffer, &got, nullptr))
                throw orv::EReadError(Failure("Cannot read file", path_));
            if (got == 0)
                return bytes;
            bytes.append(buffer, got);
        }
    }

    void Rewrite(std::string_view bytes) override
    {
        if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            throw orv::EWriteError(Failure("Cannot write file", path_));
        size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            DWORD put = 0;
            if (!WriteFile(file_, bytes.data() + done, chunk, &put, nullptr) || put == 0)
                throw orv::EWriteError(Failure("Cannot write file", path_));
            done += put;
        }
        if (!SetEndOfFile(file_))
            throw orv::EWriteError(Failure("Cannot write file", path_));
    }

private:
    HANDLE file_;
    std::string path_;
};

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition)
{
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool LogFileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::unique_ptr<TLogFileStream> OpenLogFileStream(const std::string& path, bool readOnly)
{
    HANDLE file = OpenShared(path, readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        throw orv::EReadError(Failure("Cannot open file", path));
    return std::make_unique<WinLogFile>(file, path);
}

std::unique_ptr<TLogFileStream> CreateLogFileStream(const std::string& path)
{
    HANDLE file = OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE)
        throw orv::EWriteError(Failure("Cannot create file", path));
    return std::make_unique<WinLogFile>(file, path);
}

} // namespace scryer
