/*
 * Implements the stream base's generic operations, the growable memory stream and the whole-file
 * helpers. Size, ReadBuffer, WriteBuffer and CopyFrom call only the virtual Read, Write and Seek,
 * so every derived stream inherits them. MemoryStream keeps size_, capacity_ and position_ over
 * one block whose deleter records its capacity, and that capacity alone decides whether Free hands
 * the block to free or to FreeLargeBlock. The position may lie past size_, and writing there zeros
 * the gap first.
 */
#include "holm/server/common/runtime/orvClasses.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace orv {

const char kStreamReadError[] = "Stream read error";
const char kStreamWriteError[] = "Stream write error";

void Stream::SetSize(int64_t) { throw EStreamError("Stream does not support SetSize"); }

// Seeking to the end yields the size, and the third seek puts the caller's position back.
int64_t Stream::Size()
{
    int64_t position = Seek(0, SeekOrigin::Current);
    int64_t size = Seek(0, SeekOrigin::End);
    Seek(position, SeekOrigin::Beginning);
    return size;
}

// A zero count succeeds without calling Read; a negative count, or fewer bytes than asked, raises.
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

// A count of 0 rewinds source and takes all of it. Copying goes in chunks of at most 61440 bytes,
// each an exact transfer, so a short source raises midway with earlier chunks already written;
// 100000 bytes go as 61440 then 38560.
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

void MemoryStream::Free::operator()(uint8_t* p) const
{
    if (capacity >= kLargeBlock)
        FreeLargeBlock(p, capacity);
    else
        std::free(p);
}

void MemoryStream::Reserve(int64_t bytes)
{
    // Capacity never shrinks. Growth takes at least half again the current capacity and at least
    // 64 bytes: from capacity 100, asking for 101 gives 150.
    if (static_cast<uint64_t>(bytes) <= capacity_)
        return;
    if (static_cast<uint64_t>(bytes) > std::numeric_limits<size_t>::max() / 2)
        throw std::bad_alloc();
    const size_t capacity = std::max({static_cast<size_t>(bytes), capacity_ + capacity_ / 2, size_t(64)});
    void* grown = capacity >= kLargeBlock ? GrowLargeBlock(data_.get(), capacity_, capacity)
                                          : std::realloc(data_.get(), capacity);
    if (!grown)
        throw std::bad_alloc();
    // realloc or GrowLargeBlock has already moved or freed the old block, so it is released
    // without its deleter. Recording the new capacity makes Free pick the matching release.
    data_.release();
    data_.reset(static_cast<uint8_t*>(grown));
    data_.get_deleter().capacity = capacity;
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

// Reading at or past the end, or at a negative position left by a seek, returns 0 rather than
// raising.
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
    // Example: size 10, position 16, count 4 gives Reserve(20), bytes 10 to 15 zeroed, then size
    // 20 and position 20.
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

// Slow path of WriteRoom: it checks its arguments, reserves room at position_ and zeros any gap,
// but leaves size_ for CommitWrite to move.
uint8_t* MemoryStream::GrowForWrite(int64_t count)
{
    if (position_ < 0 || count < 0)
        throw EWriteError(kStreamWriteError);
    Reserve(position_ + count);
    if (static_cast<size_t>(position_) > size_) // a gap before the bytes reads as zeros
        std::memset(data_.get() + size_, 0, static_cast<size_t>(position_) - size_);
    return data_.get() + position_;
}

// Any position is accepted, negative ones included; Read and Write then return 0 there.
int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Beginning: position_ = offset; break;
    case SeekOrigin::Current: position_ += offset; break;
    case SeekOrigin::End: position_ = Size() + offset; break;
    }
    return position_;
}

// Resize zeros newly exposed bytes, and a position past the new end is pulled back to it.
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

// Sources over 2^31-1 bytes are refused because ReadBuffer takes an int32 count.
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

void MemoryStream::SaveToStream(Stream& target) { target.WriteBuffer(data_.get(), static_cast<int32_t>(size_)); }

// --- HandleStream (platform halves in orvClasses_win.cpp / orvClasses_posix.cpp) -----------

FileStream::~FileStream() { CloseHandle(); }

// Opens for reading without denying others any access, then reads the whole file in one exact
// transfer.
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
