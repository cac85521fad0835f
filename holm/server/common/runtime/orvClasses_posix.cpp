// Handle and file streams over POSIX file descriptors, and the memory advice for large blocks.
#include "holm/server/common/runtime/orvClasses.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

void MemoryStream::AdviseLargeBlock(uint8_t* block, size_t bytes)
{
    // The advice covers every page the block touches: leaving its first or last page out would
    // split the mapping in two, and a block that spans two mappings can no longer be grown in
    // place (the allocator would copy it, faulting in every page again).
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

HandleStream::Handle HandleStream::InvalidHandle() { return -1; }

int32_t HandleStream::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    ssize_t done;
    do
        done = ::read(handle_, buffer, static_cast<size_t>(count));
    while (done < 0 && errno == EINTR);
    return done < 0 ? 0 : static_cast<int32_t>(done);
}

int32_t HandleStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    ssize_t done;
    do
        done = ::write(handle_, buffer, static_cast<size_t>(count));
    while (done < 0 && errno == EINTR);
    return done < 0 ? 0 : static_cast<int32_t>(done);
}

int64_t HandleStream::Seek(int64_t offset, SeekOrigin origin)
{
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return ::lseek(handle_, static_cast<off_t>(offset), whence[static_cast<int>(origin) % 3]);
}

void HandleStream::SetSize(int64_t newSize)
{
    if (::ftruncate(handle_, static_cast<off_t>(newSize)) != 0)
        RaiseLastOSError();
    if (Position() > newSize)
        Seek(newSize, SeekOrigin::Beginning);
}

void HandleStream::CloseHandle()
{
    if (handle_ != InvalidHandle())
        ::close(handle_);
    handle_ = InvalidHandle();
}

FileStream::FileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName)
{
    static const int access[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    int flags;
    if (mode == fmCreate) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        if ((mode & 3) > 2 || ((mode >> 4) & 15) > 4)
            throw EStreamError("Invalid file mode");
        flags = access[mode & 3];
    }
    int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        RaiseLastOSError();
    SetHandle(fd);
}

} // namespace orv
