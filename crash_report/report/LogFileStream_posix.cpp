/*
 * Implements the POSIX side of the log file. PosixLogFile owns a descriptor from OpenLogFileStream
 * and reads the file whole. WriteWholeFile, ReplaceWithFile and RemoveFile are the steps
 * WriteLogFileContent combines. Each failure leaves errno set for LastFileFailure.
 */
#include "crash_report/report/LogFileStream.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scryer {

namespace {

class PosixLogFile final : public TLogFileStream {
public:
    PosixLogFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixLogFile() override { close(fd_); }

    std::string ReadAll() override
    {
        std::string bytes;
        char buffer[65536];
        for (off_t at = 0;;) {
            // pread reads at an explicit offset, so the descriptor's own position never matters
            // and each ReadAll starts at byte 0; a result of 0 marks the end.
            const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
            if (got < 0)
                throw orv::EReadError(LastFileFailure("Cannot read file", path_));
            if (got == 0)
                return bytes;
            bytes.append(buffer, static_cast<size_t>(got));
            at += got;
        }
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
        throw orv::EReadError(LastFileFailure("Cannot open file", path));
    return std::make_unique<PosixLogFile>(fd, path);
}

std::string LastFileFailure(const char* what, const std::string& path)
{
    return std::string(what) + " \"" + path + "\". " + std::strerror(errno);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool create)
{
    // Without `create`, O_CREAT still makes a missing file, but existing content is not emptied
    // first. The ftruncate below cuts any old tail longer than the new bytes.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (create ? O_TRUNC : 0), 0644);
    if (fd < 0)
        return false;
    bool written = true;
    // pwrite may put fewer bytes than asked, so the loop resumes at `done`; a result of 0 or -1
    // stops it with `written` false.
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        written = put > 0;
        done += written ? static_cast<size_t>(put) : 0;
    }
    written = written && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    // errno is kept across close so that LastFileFailure, called after this returns, still sees
    // the write's reason.
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

// rename replaces `to` in one step when both names are on one file system.
bool ReplaceWithFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

} // namespace scryer
