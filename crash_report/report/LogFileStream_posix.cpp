#include "crash_report/report/LogFileStream.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scryer {

namespace {

std::string Failure(const char* what, const std::string& path)
{
    return std::string(what) + " \"" + path + "\". " + std::strerror(errno);
}

class PosixLogFile final : public TLogFileStream {
public:
    PosixLogFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixLogFile() override { close(fd_); }

    std::string ReadAll() override
    {
        std::string bytes;
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
            if (got < 0)
                throw orv::EReadError(Failure("Cannot read file", path_));
            if (got == 0)
                return bytes;
            bytes.append(buffer, static_cast<size_t>(got));
            at += got;
        }
    }

    void Rewrite(std::string_view bytes) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (put <= 0)
                throw orv::EWriteError(Failure("Cannot write file", path_));
            done += static_cast<size_t>(put);
        }
        if (ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0)
            throw orv::EWriteError(Failure("Cannot write file", path_));
    }

private:
    int fd_;
    std::string path_;
};

} // namespace

bool LogFileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<TLogFileStream> OpenLogFileStream(const std::string& path, bool readOnly)
{
    const int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw orv::EReadError(Failure("Cannot open file", path));
    return std::make_unique<PosixLogFile>(fd, path);
}

std::unique_ptr<TLogFileStream> CreateLogFileStream(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw orv::EWriteError(Failure("Cannot create file", path));
    return std::make_unique<PosixLogFile>(fd, path);
}

} // namespace scryer
