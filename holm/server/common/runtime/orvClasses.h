// The abstract stream and its memory and handle (file) streams: the base every stream of the
// framework derives from. Positions are 64-bit here; the formats above them stay 32-bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

enum class SeekOrigin : uint16_t { Beginning = 0, Current = 1, End = 2 };

// What a buffered stream needs to know of the stream under it: its buffer size depends on it.
enum class StreamKind { Other, Memory, File };

// File modes: access in the low nibble, sharing in the next one.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// The texts of a short exact transfer (ReadBuffer / WriteBuffer), for streams that report one.
extern const char kStreamReadError[];
extern const char kStreamWriteError[];

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual void SetSize(int64_t newSize);
    virtual StreamKind Kind() const { return StreamKind::Other; }

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }
    virtual int64_t Size();

    // Exact transfers: a short read or write raises EReadError / EWriteError.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies count bytes from source's position (0: all of source from its start); returns the count.
    int64_t CopyFrom(Stream& source, int64_t count);
};

class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string_view bytes);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override { return static_cast<int64_t>(size_); }
    StreamKind Kind() const override { return StreamKind::Memory; }

    uint8_t* Memory() { return data_.get(); }
    const uint8_t* Memory() const { return data_.get(); }
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(data_.get()), size_); }
    void Clear();
    // Writing in place: WriteRoom(count) readies room for up to count bytes at the position and
    // returns where they go (their contents undefined until written); CommitWrite(n) then takes
    // the first n of them as written, as Write would have. Appenders that build their bytes
    // straight in the stream's memory save a copy and a call per piece.
    uint8_t* WriteRoom(int64_t count)
    {
        if (position_ >= 0 && static_cast<size_t>(position_) <= size_ && count >= 0 &&
            static_cast<size_t>(position_) + static_cast<uint64_t>(count) <= capacity_)
            return data_.get() + position_;
        return GrowForWrite(count);
    }
    uint8_t* WriteRoomAt(int64_t position, int64_t count) // the same after a seek to position
    {
        position_ = position;
        return WriteRoom(count);
    }
    void CommitWrite(int64_t count)
    {
        position_ += count;
        size_ = std::max(size_, static_cast<size_t>(position_));
    }
    void LoadFromStream(Stream& source);
    void SaveToStream(Stream& target);

private:
    struct Free {
        size_t capacity; // the block's, which tells how it was allocated
        void operator()(uint8_t* p) const;
    };
    // Capacity grows geometrically, small blocks through realloc; bytes past size_ are
    // uninitialised until the stream grows over them.
    void Reserve(int64_t bytes);
    void Resize(int64_t bytes); // new bytes read as zeros
    uint8_t* GrowForWrite(int64_t count);
    // Blocks from kLargeBlock up are written front to back as a stream grows, often to tens of
    // megabytes: they live in memory of their own where the system can move pages without a
    // copy and back them with large pages, so that growing costs neither a copy nor a fault per
    // page (platform halves; on Win32 they stay on the heap). GrowLargeBlock takes block (of
    // oldCapacity bytes, from the heap or itself large; null when none) and gives one of
    // capacity bytes with the same contents, or null, block untouched, when memory is short.
    static constexpr size_t kLargeBlock = size_t(2) << 20;
    static uint8_t* GrowLargeBlock(uint8_t* block, size_t oldCapacity, size_t capacity);
    static void FreeLargeBlock(uint8_t* block, size_t capacity);

    std::unique_ptr<uint8_t, Free> data_{nullptr, Free{0}};
    size_t size_ = 0;
    size_t capacity_ = 0;
    int64_t position_ = 0;
};

// A stream over an operating-system file handle (Win32 HANDLE, or a POSIX descriptor natively).
class HandleStream : public Stream {
public:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif
    static Handle InvalidHandle();

    explicit HandleStream(Handle handle) : handle_(handle) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    Handle GetHandle() const { return handle_; }

protected:
    HandleStream() : handle_(InvalidHandle()) {}
    void SetHandle(Handle handle) { handle_ = handle; }
    void CloseHandle();

private:
    Handle handle_;
};

// A named file opened with fm* modes; fmCreate creates or truncates. Failure raises EOSError
// (Win32) or EOSError with errno natively.
class FileStream : public HandleStream {
public:
    FileStream(const std::string& fileName, uint32_t mode);
    ~FileStream() override;
    StreamKind Kind() const override { return StreamKind::File; }
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// Whole-file helpers for tests and tools.
std::string ReadFileBytes(const std::string& fileName);
void WriteFileBytes(const std::string& fileName, std::string_view bytes);

} // namespace orv
