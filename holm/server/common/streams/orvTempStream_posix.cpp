// Temporary files through POSIX: the file is unlinked when its stream closes.
#include "holm/server/common/streams/orvTempStream.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace orv {

void TTempStream::Open(uint32_t mode)
{
    static const int access[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    uint32_t a = mode & 3, s = (mode >> 4) & 15;
    if (a > 2 || s > 4)
        throw EStreamError("Invalid file mode");
    int fd = ::open(fileName_.c_str(), access[a] | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        RaiseLastOSError();
    SetHandle(fd);
}

// The name stays valid while the stream is open (another stream may open it by name, as on
// Windows with delete sharing); it goes when this stream closes.
TTempStream::~TTempStream()
{
    CloseHandle();
    if (!keep_)
        ::unlink(fileName_.c_str());
}

// "<TMPDIR or /tmp>/orvSTR<pid>.0%", fixed for the life of the process.
std::string platform::TempNamePrefix()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder + "orvSTR" + std::to_string(::getpid()) + ".0%";
}

} // namespace orv
