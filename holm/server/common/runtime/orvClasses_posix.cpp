// Handle and file streams over POSIX file descriptors, and large memory blocks as mappings.
#include "holm/server/common/runtime/orvClasses.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Large blocks are mapped in whole large pages (2 MB on x86): the system then places them on a
// large-page boundary and backs each with one page at its first write, one fault where small
// pages take 512. A block grows within its last large page without a call.
constexpr size_t kLargePage = size_t(2) << 20;

size_t MappedBytes(size_t capacity) { return (capacity + kLargePage - 1) / kLargePage * kLargePage; }

} // namespace

// A large block is a mapping of its own: remapping grows it without copying a byte (the pages
// move, or the mapping extends in place), and its pages are asked to be large ones.
uint8_t* MemoryStream::GrowLargeBlock(uint8_t* block, size_t oldCapacity, size_t capacity)
{
    if (block && oldCapacity >= kLargeBlock) {
        if (MappedBytes(oldCapacity) == MappedBytes(capacity))
            return block;
        void* grown = ::mremap(block, MappedBytes(oldCapacity), MappedBytes(capacity), MREMAP_MAYMOVE);
        return grown == MAP_FAILED ? nullptr : static_cast<uint8_t*>(grown);
    }
    void* mapped = ::mmap(nullptr, MappedBytes(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    ::madvise(mapped, MappedBytes(capacity), MADV_HUGEPAGE); // a refusal costs only speed
    if (block) {
        std::memcpy(mapped, block, oldCapacity);
        std::free(block);
    }
    return static_cast<uint8_t*>(mapped);
}

void MemoryStream::FreeLargeBlock(uint8_t* block, size_t capacity) { ::munmap(block, MappedBytes(capacity)); }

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
