/*
 * POSIX forms of the options file helpers: exclusive creation with owner-only permissions, a
 * random value from std::random_device, and the process id.
 */
#include "crash_report/leaks/LeakOptionsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace scryer {

bool CreateExclusiveFile(const std::string& path, const std::string& bytes)
{
    // O_EXCL fails when the path exists and O_NOFOLLOW refuses a symbolic link, so an existing
    // file is never written.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    // A failed or short write removes the file.
    if (!ok)
        unlink(path.c_str());
    return ok;
}

uint64_t UnpredictableNumber()
{
    std::random_device device;
    return uint64_t(device()) << 32 | device();
}

uint32_t CurrentProcessNumber() { return uint32_t(getpid()); }

} // namespace scryer
