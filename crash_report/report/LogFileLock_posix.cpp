#include "crash_report/report/LogFileLock.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace scryer {

// A lock file in the temporary folder, held with flock: each open description locks on its own,
// so two logs of one process exclude each other as two processes do. The holder removes the file
// before it lets go, so none is left behind; a waiter that then gets the lock of the removed file
// sees that the name no longer leads to it and tries again with the name's new file.
struct TLogFileLock::Handle {
    int fd = -1;
    std::string path;
};

namespace {

bool StillNamed(int fd, const std::string& path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

std::string LogFileFullPath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/" + path : path;
}

TLogFileLock::TLogFileLock(const std::string& path, unsigned timeoutMs) : handle_(std::make_unique<Handle>())
{
    const char* temp = std::getenv("TMPDIR");
    handle_->path =
        std::string(temp && *temp ? temp : "/tmp") + "/" + LogFileLockName(LogFileFullPath(path)) + ".lock";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        handle_->fd = open(handle_->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (handle_->fd < 0)
            throw orv::EWriteError("Cannot create the lock of \"" + path + "\". " + std::strerror(errno));
        while (flock(handle_->fd, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() >= until) {
                close(handle_->fd);
                throw orv::EWriteError("The log \"" + path + "\" is locked by another writer.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (StillNamed(handle_->fd, handle_->path))
            return;
        close(handle_->fd);
        if (std::chrono::steady_clock::now() >= until)
            throw orv::EWriteError("The log \"" + path + "\" is locked by another writer.");
    }
}

TLogFileLock::~TLogFileLock()
{
    unlink(handle_->path.c_str());
    close(handle_->fd);
}

} // namespace scryer
