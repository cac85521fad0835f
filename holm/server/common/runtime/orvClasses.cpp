#include "holm/server/common/runtime/orvClasses.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv {

const char kStreamReadError[] = "Stream read error";
const char kStreamWriteError[] = "Stream write error";

void Stream::SetSize(int64_t)
{
    throw EStreamError("Stream does not support SetSize");
}

int64_t Stream::Size()
{
    int64_t position = Seek(0, SeekOrigin::Current);
    int64_t size = Seek(0, SeekOrigin::End);
    Seek(position, SeekOrigin::Beginning);
    return size;
}

void Stream::ReadBuffer(void* buffer, int32_t count)
{
    if (count < 0 || (count != 0 && Read(buffer, count) != count))
        throw EReadError(kStreamReadError);
}

void Stream::WriteBuffer(const void* buffer, int32_t count)
{
    if (count < 0 || (count != 0 && Write(buffer, count) != count))
        throw EWriteError(kStreamWriteError);
}

int64_t Stream::CopyFrom(Stream& source, int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const int64_t total = count;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 61440)) + 1);
    while (count > 0) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(count, 61440));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

MemoryStream::MemoryStream(std::string_view bytes)
{
    Reserve(static_cast<int64_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(data_.get(), bytes.data(), bytes.size());
    size_ = bytes.size();
}

void MemoryStream::Free::operator()(uint8_t* p) const { std::free(p); }

void MemoryStream::Reserve(int64_t bytes)
{
    if (static_cast<uint64_t>(bytes) <= capacity_)
        return;
    if (static_cast<uint64_t>(bytes) > std::numeric_limits<size_t>::max() / 2)
        throw std::bad_alloc();
    const size_t capacity = std::max({static_cast<size_t>(bytes), capacity_ + capacity_ / 2, size_t(64)});
    void* grown = std::realloc(data_.get(), capacity);
    if (!grown)
        throw std::bad_alloc();
    data_.release();
    data_.reset(static_cast<uint8_t*>(grown));
    capacity_ = capacity;
}

void MemoryStream::Resize(int64_t bytes)
{
    Reserve(bytes);
    const size_t n = static_cast<size_t>(bytes);
    if (n > size_)
        std::memset(data_.get() + size_, 0, n - size_);
    size_ = n;
}

int32_t MemoryStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || position_ < 0 || position_ >= Size())
        return 0;
    int64_t n = std::min<int64_t>(count, Size() - position_);
    std::memcpy(buffer, data_.get() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int32_t>(n);
}

int32_t MemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    const int64_t end = position_ + count;
    if (end > Size()) {
        Reserve(end);
        if (position_ > Size()) // a gap before the bytes reads as zeros
            std::memset(data_.get() + size_, 0, static_cast<size_t>(position_) - size_);
        size_ = static_cast<size_t>(end);
    }
    std::memcpy(data_.get() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Beginning: position_ = offset; break;
    case SeekOrigin::Current: position_ += offset; break;
    case SeekOrigin::End: position_ = Size() + offset; break;
    }
    return position_;
}

void MemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    Resize(newSize);
    if (position_ > newSize)
        position_ = newSize;
}

void MemoryStream::Clear()
{
    size_ = 0;
    position_ = 0;
}

void MemoryStream::LoadFromStream(Stream& source)
{
    source.SetPosition(0);
    int64_t n = source.Size();
    if (n > std::numeric_limits<int32_t>::max())
        throw EStreamError("Stream too large");
    SetSize(n);
    position_ = 0;
    source.ReadBuffer(data_.get(), static_cast<int32_t>(n));
}

void MemoryStream::SaveToStream(Stream& target)
{
    target.WriteBuffer(data_.get(), static_cast<int32_t>(size_));
}

// --- HandleStream -------------------------------------------------------------------------

#ifdef _WIN32

HandleStream::Handle HandleStream::InvalidHandle() { return INVALID_HANDLE_VALUE; }

int32_t HandleStream::Read(void* buffer, int32_t count)
{
    DWORD done = 0;
    if (count <= 0 || !ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr))
        return 0;
    return static_cast<int32_t>(done);
}

int32_t HandleStream::Write(const void* buffer, int32_t count)
{
    DWORD done = 0;
    if (count <= 0 || !WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr))
        return 0;
    return static_cast<int32_t>(done);
}

int64_t HandleStream::Seek(int64_t offset, SeekOrigin origin)
{
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handle_, distance, &result, static_cast<DWORD>(origin)))
        return -1;
    return result.QuadPart;
}

void HandleStream::SetSize(int64_t newSize)
{
    int64_t position = Position();
    Seek(newSize, SeekOrigin::Beginning);
    if (!SetEndOfFile(handle_))
        RaiseLastOSError();
    if (position < newSize)
        Seek(position, SeekOrigin::Beginning);
}

void HandleStream::CloseHandle()
{
    if (handle_ != InvalidHandle())
        ::CloseHandle(handle_);
    handle_ = InvalidHandle();
}

FileStream::FileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName)
{
    static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    HANDLE h;
    if (mode == fmCreate) {
        h = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        uint32_t a = mode & 3, s = (mode >> 4) & 15;
        if (a > 2 || s > 4)
            throw EStreamError("Invalid file mode");
        h = CreateFileA(fileName.c_str(), access[a], share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        RaiseLastOSError();
    SetHandle(h);
}

#else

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

#endif

FileStream::~FileStream() { CloseHandle(); }

std::string ReadFileBytes(const std::string& fileName)
{
    FileStream file(fileName, fmOpenRead | fmShareDenyNone);
    int64_t size = file.Size();
    if (size > std::numeric_limits<int32_t>::max())
        throw EStreamError("File too large: " + fileName);
    std::string bytes(static_cast<size_t>(size), '\0');
    file.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
    return bytes;
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes)
{
    FileStream file(fileName, fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace orv
