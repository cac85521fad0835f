/*
 * Implements the unit's streams on top of the base Stream. TorvStream frames int32-length strings
 * and blocks; TorvBufferedStream caches one window of bytes and obtains its backing stream only
 * when a transfer or size change needs it; TTempStream owns a temporary file; TSubStream exposes a
 * read-only slice; TorvBlobStream reads a blob from a data stream or edit buffer and writes it
 * back through its source on Commit. Lengths read from data are taken as unsigned and checked
 * against the stream's size, or read in 64 KiB steps, before any large allocation. Copies,
 * file-name resolution and the TBits and TorvTagBag serializers build on the same little-endian
 * helpers. Work buffers for windows and copies come from a process-wide TBufferManager when
 * pooling is enabled; the manager is created on first use and, once shut down, frees itself when
 * its last buffer is returned.
 */
#include "holm/server/common/streams/orvStreams.h"

#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/streams/SharedMon.h"

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef _WIN32
#include <windows.h>
// A linker-provided symbol at the base of the current module; its address serves as the module
// handle in temporary file names, so two modules in one process get different prefixes.
extern "C" IMAGE_DOS_HEADER __ImageBase;
#else
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

const char kCopyError[] = "Stream copy error at orvStreams.CopyStreams";

// Strings and blocks are read in steps of this size, so a forged length costs no more memory
// than the bytes actually present.
constexpr uint32_t kReadStep = 0x10000;
// CopyChunks moves at most 61440 bytes per read, or 4096 when either end is a TorvRemoteStream;
// CopyFromIStream always uses 61440.
constexpr int32_t kCopyChunk = 61440;
constexpr int32_t kRemoteChunk = 4096;

// Little-endian: the bytes 01 02 00 00 decode to 0x201 (513).
uint32_t DecodeUInt32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void EncodeUInt32(uint32_t v, uint8_t* b)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Reads until count bytes or the end; streams may hand out less than asked per call.
int32_t ReadUpTo(Stream& stream, void* buffer, int32_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t n = stream.Read(p + done, count - done);
        // A zero or negative result ends the loop, and so does a count larger than was asked for,
        // so done can never pass count; callers compare the result with count.
        if (n <= 0 || n > count - done)
            break;
        done += n;
    }
    return done;
}

// Appends n bytes in bounded steps; false when the stream ends first.
bool ReadBytesInSteps(Stream& stream, uint32_t n, std::string& out)
{
    out.clear();
    while (n > 0) {
        // The string grows by at most 64 KiB per step, and only after the previous step was
        // filled. A forged length of 4 GiB over a 100-byte stream therefore allocates one step and
        // then fails.
        uint32_t step = std::min(n, kReadStep);
        size_t at = out.size();
        out.resize(at + step);
        if (ReadUpTo(stream, out.data() + at, static_cast<int32_t>(step)) != static_cast<int32_t>(step))
            return false;
        n -= step;
    }
    return true;
}

// Lengths above 0xFFFF are accepted only where the rest of the stream holds them.
bool LongLengthRunsPastEnd(Stream& stream, uint32_t n)
{
    // Lengths up to 0xFFFF skip this test and rely on ReadBytesInSteps failing instead. Example:
    // at position 10 of a 100-byte stream, n = 70000 gives 70010 > 100 and is refused, while n =
    // 500 passes here and then fails on the short read.
    return n > 0xFFFF && stream.Position() + int64_t(n) > stream.Size();
}

// The framed string readers that report any shortfall with one message.
std::string ReadFramedString(Stream& stream, const char* message)
{
    uint8_t prefix[4];
    // A short prefix and a short body both raise EStreamError with the caller's message, unlike
    // ReadLength, which leaves a short prefix to ReadBuffer.
    if (ReadUpTo(stream, prefix, 4) != 4)
        throw EStreamError(message);
    uint32_t n = DecodeUInt32(prefix);
    std::string text;
    if (LongLengthRunsPastEnd(stream, n) || !ReadBytesInSteps(stream, n, text))
        throw EStreamError(message);
    return text;
}

uint32_t ReadLength(Stream& stream)
{
    uint8_t prefix[4];
    stream.ReadBuffer(prefix, 4);
    return DecodeUInt32(prefix);
}

// Moves count bytes from source to target through buffer in steps of at most bufferSize.
void CopyExact(Stream& source, Stream& target, uint64_t count, uint8_t* buffer, int32_t bufferSize)
{
    while (count > 0) {
        // Each step is min(count, bufferSize): 20000 bytes with an 8192-byte buffer go as 8192,
        // 8192 and 3616.
        int32_t n = static_cast<int32_t>(std::min<uint64_t>(count, static_cast<uint64_t>(bufferSize)));
        source.ReadBuffer(buffer, n);
        target.WriteBuffer(buffer, n);
        count -= static_cast<uint64_t>(n);
    }
}

// A work buffer from the pool when pooling is on and it fits, else an own allocation.
class WorkBuffer {
public:
    explicit WorkBuffer(int32_t size)
    {
        // Every pool entry is kBufferSize bytes, so only requests that fit take one, and the pool
        // is touched only when pooling is enabled.
        if (BufferPoolEnabled() && size <= TBufferManager::kBufferSize) {
            pool_ = &BufferManager();
            entry_ = pool_->GetBuffer();
            data_ = entry_->buffer.get();
        } else {
            // At least one byte, so Data() is not null even for a size of 0.
            own_.reset(new uint8_t[static_cast<size_t>(std::max(size, 1))]);
            data_ = own_.get();
        }
    }
    ~WorkBuffer()
    {
        // Only pooled buffers are handed back; an own allocation is freed by own_.
        if (entry_)
            pool_->ReleaseBuffer(entry_);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    uint8_t* Data() const { return data_; }

private:
    TBufferManager* pool_ = nullptr;
    TBufferEntry* entry_ = nullptr;
    std::unique_ptr<uint8_t[]> own_;
    uint8_t* data_ = nullptr;
};

} // namespace

// --- TorvStream -----------------------------------------------------------------------------

TorvStream::TorvStream(Stream* stream, bool ownsStream) : stream_(stream), ownsStream_(ownsStream)
{
    // With no stream given, the wrapper owns a fresh memory stream, so WrappedStream is never
    // null.
    if (!stream_) {
        stream_ = new MemoryStream;
        ownsStream_ = true;
    }
}

TorvStream::~TorvStream()
{
    if (ownsStream_)
        delete stream_;
}

int32_t TorvStream::Read(void* buffer, int32_t count) { return stream_->Read(buffer, count); }
int32_t TorvStream::Write(const void* buffer, int32_t count) { return stream_->Write(buffer, count); }
int64_t TorvStream::Seek(int64_t offset, SeekOrigin origin) { return stream_->Seek(offset, origin); }
void TorvStream::SetSize(int64_t newSize) { stream_->SetSize(newSize); }
int64_t TorvStream::Size() { return stream_->Size(); }

void TorvStream::WriteInteger(int32_t value)
{
    uint8_t bytes[4];
    // Little-endian two's-complement: -1 becomes FF FF FF FF, and ReadInteger restores -1.
    EncodeUInt32(static_cast<uint32_t>(value), bytes);
    WriteBuffer(bytes, 4);
}

int32_t TorvStream::ReadInteger() { return static_cast<int32_t>(ReadLength(*this)); }

void TorvStream::WriteString(std::string_view text)
{
    // The prefix is an int32, so longer text cannot be framed; the refusal comes before anything
    // is written.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EWriteError(kStreamWriteError);
    WriteInteger(static_cast<int32_t>(text.size()));
    WriteRaw(text);
}

void TorvStream::WriteRaw(std::string_view text)
{
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EWriteError(kStreamWriteError);
    WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void TorvStream::WriteStream(Stream& other)
{
    // The size is taken from other before copying, and a size beyond the int32 prefix is refused
    // before the prefix is written.
    int64_t size = other.Size();
    if (size > std::numeric_limits<int32_t>::max())
        throw EWriteError(kStreamWriteError);
    WriteInteger(static_cast<int32_t>(size));
    // An empty other writes only the zero prefix.
    if (size > 0)
        CopyFrom(other, 0);
}

std::string TorvStream::ReadDataString()
{
    // A long length that runs past the end raises EStreamError and any other shortfall raises
    // EReadError, so callers can tell a bad length from truncated data.
    uint32_t n = ReadLength(*this);
    if (LongLengthRunsPastEnd(*this, n))
        throw EStreamError("Invalid string size reading string in TorvStream.ReadDataString");
    std::string text;
    if (!ReadBytesInSteps(*this, n, text))
        throw EReadError(kStreamReadError);
    return text;
}

std::string TorvStream::ReadString()
{
    return ReadFramedString(*this, "Invalid string size reading string in TorvStream.ReadString");
}

std::string TorvStream::ReadStringWithNullTerm(Stream& stream)
{
    std::string text =
        ReadFramedString(stream, "Invalid string size reading string in TorvStream.ReadStringWithNullTerm");
    // The terminator is a real byte of the result, so size() is n + 1.
    text.push_back('\0');
    return text;
}

void TorvStream::CopyBlock(Stream& source, Stream& target)
{
    // The length is unsigned, so up to 4 GiB can be copied in 8192-byte steps without allocating
    // more than this stack buffer.
    uint32_t n = ReadLength(source);
    uint8_t buffer[8192];
    CopyExact(source, target, n, buffer, sizeof buffer);
}

void TorvStream::SkipBlock(Stream& stream)
{
    uint32_t n = ReadLength(stream);
    // n is below 4 GiB, so the int64 sum cannot overflow; a block ending past Size() is refused
    // before the seek.
    int64_t target = stream.Position() + int64_t(n);
    if (target > stream.Size())
        throw EReadError(kStreamReadError);
    stream.Seek(target, SeekOrigin::Beginning);
}

// --- TorvBufferedStream ---------------------------------------------------------------------

TorvBufferedStream::TorvBufferedStream(Stream* stream, int32_t bufferSize, bool ownsStream)
    : stream_(stream), ownsStream_(ownsStream), capacity_(std::max(bufferSize, 0))
{
    // A given stream fixes the starting size and position; without one both start at 0, as does
    // the window.
    if (stream_) {
        size_ = stream_->Size();
        position_ = stream_->Position();
    }
    AllocateBuffer();
}

TorvBufferedStream::~TorvBufferedStream()
{
    // Flushing may obtain the underlying stream through GetStream just to write the window;
    // TorvBufferedTempStream turns this off.
    if (flushOnDestroy_) {
        try {
            Flush();
        } catch (...) {
            // A destructor cannot report; callers that care call Flush first.
        }
    }
    // The buffer is released before an owned stream is deleted; a stream that is not owned stays
    // with its owner.
    ReleaseBuffer();
    if (ownsStream_)
        delete stream_;
}

// The capacity follows the underlying stream's kind. A buffer never shrinks while the window
// holds bytes, and a larger one takes the window's bytes along.
void TorvBufferedStream::AllocateBuffer()
{
    // A capacity of 0 means no buffering for good: later calls, such as the one from
    // AcquireStream, return here.
    if (capacity_ == 0)
        return;
    int32_t size = capacity_;
    if (stream_) {
        // Example: asking for 100 over an Other-kind stream gives 512, and over a Memory stream
        // gives 0, which turns the window off.
        switch (stream_->Kind()) {
        case StreamKind::File: break;
        case StreamKind::Memory: size = 0; break;
        case StreamKind::Other: size = std::max(size, 512); break;
        }
    }
    capacity_ = size;
    // A buffer at least size long is kept. When size has dropped to 0, the buffer is freed only if
    // the window is empty, because a window still holding bytes must later be written from it.
    if (size <= bufferSize_) {
        if (size == 0 && windowLength_ == 0)
            ReleaseBuffer();
        return;
    }
    TBufferManager* pool = nullptr;
    TBufferEntry* entry = nullptr;
    std::unique_ptr<uint8_t[]> own;
    uint8_t* data;
    int32_t dataSize = size;
    // A pooled entry may be larger than size, so bufferSize_ records the entry's real size; an own
    // buffer is zeroed and exactly size long.
    if (BufferPoolEnabled() && size <= TBufferManager::kBufferSize) {
        pool = &BufferManager();
        entry = pool->GetBuffer();
        data = entry->buffer.get();
        dataSize = entry->size;
    } else {
        own.reset(new uint8_t[static_cast<size_t>(size)]());
        data = own.get();
    }
    // The window's bytes move into the new buffer before the old one is released, so data written
    // before the stream existed survives the switch.
    if (windowLength_ > 0)
        std::memcpy(data, buffer_, static_cast<size_t>(windowLength_));
    ReleaseBuffer();
    pool_ = pool;
    pooled_ = entry;
    ownBuffer_ = std::move(own);
    buffer_ = data;
    bufferSize_ = dataSize;
}

void TorvBufferedStream::ReleaseBuffer()
{
    // Returns a pooled buffer and resets every buffer field, leaving buffer_ null until
    // AllocateBuffer runs again.
    if (pooled_)
        pool_->ReleaseBuffer(pooled_);
    pool_ = nullptr;
    pooled_ = nullptr;
    ownBuffer_.reset();
    buffer_ = nullptr;
    bufferSize_ = 0;
}

Stream* TorvBufferedStream::GetStream()
{
    Stream* stream = nullptr;
    // With no handler the result stays null, and RequireStream then raises.
    if (OnGetStream)
        OnGetStream(*this, stream);
    return stream;
}

Stream* TorvBufferedStream::AcquireStream()
{
    // Only the first successful call installs a stream; later calls return it unchanged.
    if (!stream_) {
        stream_ = GetStream();
        if (stream_) {
            // A nonzero size_ already counts bytes written into the window before any stream
            // existed, so it is kept; a zero size_ takes the stream's current size.
            if (size_ == 0)
                size_ = stream_->Size();
            // The stream's kind can change the capacity, so the buffer is reconsidered as soon as
            // the stream is known.
            AllocateBuffer();
        }
    }
    return stream_;
}

Stream& TorvBufferedStream::RequireStream()
{
    if (!AcquireStream())
        throw EStreamError("TorvBufferedStream has no underlying stream");
    return *stream_;
}

void TorvBufferedStream::WriteThrough(int64_t position, const void* buffer, int32_t count)
{
    // Positions are tracked in position_, not in the underlying stream, so every transfer seeks to
    // its absolute position first.
    Stream& stream = RequireStream();
    stream.Seek(position, SeekOrigin::Beginning);
    stream.WriteBuffer(buffer, count);
}

void TorvBufferedStream::ReadThrough(int64_t position, void* buffer, int32_t count)
{
    Stream& stream = RequireStream();
    stream.Seek(position, SeekOrigin::Beginning);
    stream.ReadBuffer(buffer, count);
}

void TorvBufferedStream::FlushAt(int64_t position)
{
    // A clean or empty window is simply dropped, with no write.
    if (dirty_ && windowLength_ > 0) {
        RequireStream(); // first: obtaining the stream may move the window to a larger buffer
        WriteThrough(windowStart_, buffer_, windowLength_);
    }
    // In either case the window is now empty and anchored at position, where later writes build it
    // up again.
    windowLength_ = 0;
    windowStart_ = position;
    dirty_ = false;
}

void TorvBufferedStream::Flush() { FlushAt(position_); }

void TorvBufferedStream::LoadWindow(int64_t position)
{
    FlushAt(position);
    // The stream is obtained before the length is computed, because obtaining it can change
    // capacity_ and buffer_.
    RequireStream();
    // The window takes up to capacity_ bytes from position, clipped at size_: with size_ 10000,
    // capacity 8192 and position 9000 it loads 1000 bytes, and at or past size_ it loads none.
    int64_t length = std::clamp<int64_t>(size_ - position, 0, capacity_);
    if (length > 0)
        ReadThrough(position, buffer_, static_cast<int32_t>(length));
    windowLength_ = static_cast<int32_t>(length);
}

int32_t TorvBufferedStream::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int64_t p = position_;
    // Seek can leave a negative position, which is refused only here and in Write.
    if (p < 0)
        throw EReadError(kStreamReadError);
    // Only reads that fit in one window are served from it; larger reads, or reads with buffering
    // off, go straight through.
    if ((buffering_ & BufferReads) && capacity_ != 0 && count <= capacity_) {
        if (p < windowStart_ || p + count > windowStart_ + windowLength_)
            LoadWindow(p);
        // This is checked again because the load may not cover the request. Near the end of the
        // data, 10 bytes at 95 of 100 load only 5; and obtaining the stream may have set capacity_
        // to 0. Such reads fall through to a direct read of exactly count bytes.
        if (p >= windowStart_ && p + count <= windowStart_ + windowLength_) {
            std::memcpy(buffer, buffer_ + (p - windowStart_), static_cast<size_t>(count));
            position_ = p + count;
            return count;
        }
    }
    // The window is flushed first, so a direct read sees bytes that are still only in the buffer.
    FlushAt(p);
    ReadThrough(p, buffer, count);
    position_ = p + count;
    return count;
}

int32_t TorvBufferedStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int64_t p = position_;
    if (p < 0)
        throw EWriteError(kStreamWriteError);
    const int64_t end = p + count;
    if ((buffering_ & BufferWrites) && capacity_ != 0) {
        // The window is restarted at p when the write would start before it, leave a gap after it,
        // not fit within capacity_ from its start, or push count plus the current length past
        // capacity_ (even for an overwrite). Example: capacity 8192, window [0, 8000), 500 bytes
        // at 8000 give 8500 > 8192, so the 8000 bytes are written through and a new window starts
        // at 8000.
        if (p < windowStart_ || p > windowStart_ + windowLength_ || end - windowStart_ > capacity_ ||
            int64_t(count) + windowLength_ > capacity_)
            FlushAt(p);
        if (end - windowStart_ <= capacity_) { // capacity_ may have dropped while flushing
            std::memcpy(buffer_ + (p - windowStart_), buffer, static_cast<size_t>(count));
            dirty_ = true;
            // Overwrites inside the window keep its length, appends extend it, and size_ follows
            // the furthest end written.
            windowLength_ = std::max(windowLength_, static_cast<int32_t>(end - windowStart_));
            size_ = std::max(size_, end);
            position_ = end;
            return count;
        }
    }
    // Writes larger than the window, or with write buffering off, flush and then go through
    // directly; WriteThrough has obtained stream_, so its size can be read here.
    FlushAt(p);
    WriteThrough(p, buffer, count);
    size_ = std::max(stream_->Size(), size_);
    position_ = end;
    return count;
}

int64_t TorvBufferedStream::Seek(int64_t offset, SeekOrigin origin)
{
    // Only the logical position moves: nothing is flushed or bounds-checked, and a negative result
    // is caught by the next Read or Write.
    switch (origin) {
    case SeekOrigin::Beginning: position_ = offset; break;
    case SeekOrigin::Current: position_ += offset; break;
    case SeekOrigin::End: position_ = size_ + offset; break;
    }
    return position_;
}

void TorvBufferedStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    // The underlying stream is needed once one exists, once the new size exceeds what the window
    // can hold, or once the window no longer starts at 0.
    if (stream_ || newSize > capacity_ || windowStart_ != 0) {
        // Shrinking flushes first, so the window cannot later write bytes past the new end.
        if (newSize < size_)
            FlushAt(position_);
        Stream& stream = RequireStream();
        stream.SetSize(newSize);
        // size_ follows whatever the stream reports after resizing.
        size_ = stream.Size();
    } else {
        // Only the window holds data: it becomes the whole content, grown with zeros.
        int32_t length = static_cast<int32_t>(newSize);
        // Example: with a window of 100 bytes, SetSize(300) zeroes bytes 100 to 299, while
        // SetSize(50) just cuts the length.
        if (length > windowLength_)
            std::memset(buffer_ + windowLength_, 0, static_cast<size_t>(length - windowLength_));
        windowLength_ = length;
        dirty_ = length > 0;
        size_ = newSize;
    }
    // The position never stays past the new end.
    position_ = std::min(position_, size_);
}

void TorvBufferedStream::FreeStream()
{
    // The stream is deleted regardless of OwnsStream, and a dirty window is discarded. size_ and
    // position_ stay as they were, and the next access calls GetStream again.
    delete stream_;
    stream_ = nullptr;
    windowLength_ = 0;
    dirty_ = false;
}

TorvBufferedTempStream::TorvBufferedTempStream() : TorvBufferedStream(nullptr, 8192, true)
{
    // The temporary file is deleted on close, so flushing on destruction would only create it in
    // order to throw it away.
    SetFlushOnDestroy(false);
}

// Each call opens a new, uniquely named temporary file that is not kept after closing.
Stream* TorvBufferedTempStream::GetStream() { return new TTempStream(fmOpenReadWrite | fmShareDenyNone); }

// --- TTempStream ----------------------------------------------------------------------------

TTempStream::TTempStream(uint32_t mode) : fileName_(MakeTempFileName()), keep_(false) { Open(mode); }

// keep_ is the inverse of deleteOnClose; the other constructor always takes a fresh
// MakeTempFileName name that is not kept.
TTempStream::TTempStream(const std::string& fileName, bool deleteOnClose, uint32_t mode)
    : fileName_(fileName), keep_(!deleteOnClose)
{
    Open(mode);
}

#ifdef _WIN32

namespace {
bool IsNTPlatform()
{
    // GetVersion sets its high bit on non-NT systems; the answer is computed once.
    static const bool nt = (GetVersion() & 0x80000000u) == 0;
    return nt;
}
} // namespace

void TTempStream::Open(uint32_t mode)
{
    static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The low two bits of mode pick the access and bits 4 to 7 pick the sharing; values outside
    // the tables raise.
    uint32_t a = mode & 3, s = (mode >> 4) & 15;
    if (a > 2 || s > 4)
        throw EStreamError("Invalid file mode");
    // Delete sharing, where supported, lets other handles delete or rename the file while this one
    // is open.
    DWORD sharing = share[s] | (IsNTPlatform() ? FILE_SHARE_DELETE : 0);
    // OPEN_ALWAYS reuses an existing file of that name; a file that is not kept is removed by the
    // system when its last handle closes.
    DWORD flags = FILE_ATTRIBUTE_TEMPORARY | (keep_ ? 0 : FILE_FLAG_DELETE_ON_CLOSE);
    HANDLE h = CreateFileA(fileName_.c_str(), access[a], sharing, nullptr, OPEN_ALWAYS, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        RaiseLastOSError();
    SetHandle(h);
}

TTempStream::~TTempStream() { CloseHandle(); }

#else

void TTempStream::Open(uint32_t mode)
{
    static const int access[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    uint32_t a = mode & 3, s = (mode >> 4) & 15;
    if (a > 2 || s > 4)
        throw EStreamError("Invalid file mode");
    // The file is created readable and writable by its owner only.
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

#endif

// --- TSubStream -----------------------------------------------------------------------------

TSubStream::TSubStream(Stream* stream, bool ownsStream, int64_t size, int64_t start)
    : stream_(stream), ownsStream_(ownsStream), size_(std::max<int64_t>(size, 0)), start_(std::max<int64_t>(start, 0)),
      position_(start_)
{
    // stream must not be null. A negative size or start is taken as 0, and a size of 0 means the
    // slice runs on to the end of the stream.
    stream_->Seek(start_, SeekOrigin::Beginning);
}

TSubStream::~TSubStream()
{
    if (ownsStream_)
        delete stream_;
}

int32_t TSubStream::Read(void* buffer, int32_t count)
{
    int64_t n = count;
    // Example: with start 100, size 50 and position 140, a read of 20 is cut to 10.
    if (size_ > 0)
        n = std::min(n, start_ + size_ - position_);
    if (n <= 0)
        return 0;
    // The outer stream is repositioned on every read, so others may move it between calls.
    stream_->Seek(position_, SeekOrigin::Beginning);
    int32_t done = stream_->Read(buffer, static_cast<int32_t>(n));
    if (done > 0)
        position_ += done;
    return done;
}

int32_t TSubStream::Write(const void*, int32_t) { throw EStreamError("Can not write to a TSubStream"); }

void TSubStream::SetSize(int64_t) { throw EStreamError("Can not set the size of a TSubStream"); }

int64_t TSubStream::Seek(int64_t offset, SeekOrigin origin)
{
    int64_t target;
    switch (origin) {
    case SeekOrigin::Beginning: target = start_ + offset; break;
    case SeekOrigin::Current: target = position_ + offset; break;
    // Without a fixed size, End seeks to the slice's start.
    case SeekOrigin::End: target = size_ > 0 ? start_ + size_ + offset : start_; break;
    default: throw EStreamError("Invalid Origin in TSubStream.Seek");
    }
    // Targets are clamped into the slice, and the result is relative to start: Seek(-5, Beginning)
    // on a slice at 100 returns 0.
    target = std::max(target, start_);
    if (size_ > 0)
        target = std::min(target, start_ + size_);
    stream_->Seek(target, SeekOrigin::Beginning);
    position_ = target;
    return target - start_;
}

// --- TorvBlobStream -------------------------------------------------------------------------

TorvBlobStream::TorvBlobStream(IorvBlobSource& source, bool fromBuffer, int32_t mode, int64_t where)
    : source_(source), mode_(mode), fromBuffer_(fromBuffer)
{
    // Only ReadMode and WriteMode are accepted; any other mode raises before the source is
    // touched.
    if (mode != ReadMode && mode != WriteMode)
        throw EorvBlobStreamError("Invalid blob stream mode");
    // When reading straight from the data stream, where is the offset of a 4-byte length prefix
    // and the value follows it. The data stream's position is restored so its other users are not
    // disturbed.
    if (mode == ReadMode && !fromBuffer) {
        if (where < 0)
            throw EorvBlobStreamError("Invalid blob size in TorvBlobStream");
        Stream& data = source.BlobDataStream();
        int64_t saved = data.Position();
        uint8_t prefix[4];
        data.Seek(where, SeekOrigin::Beginning);
        int32_t got = ReadUpTo(data, prefix, 4);
        data.Seek(saved, SeekOrigin::Beginning);
        valueStart_ = where + 4;
        // The value must fit inside the data stream: a prefix at 200 holding 1000 needs a size of
        // at least 1204.
        if (got != 4 || valueStart_ + int64_t(DecodeUInt32(prefix)) > data.Size())
            throw EorvBlobStreamError("Invalid blob size in TorvBlobStream");
        size_ = DecodeUInt32(prefix);
        return;
    }
    // Otherwise where is a field index. A null field reads as empty, and a writer starts empty and
    // collects everything in memory_.
    field_ = static_cast<int32_t>(where);
    fieldName_ = source.BlobFieldName(field_);
    if (mode == ReadMode && !source.BlobFieldIsNull(field_))
        size_ = static_cast<int64_t>(source.BlobEditBuffer(field_).size());
}

TorvBlobStream::~TorvBlobStream()
{
    try {
        Commit();
    } catch (...) {
        // A destructor cannot report; writers call Commit to see failures.
    }
}

void TorvBlobStream::Commit()
{
    // Stores all of memory_ as the field value; a later Commit with no new writes does nothing.
    if (mode_ == WriteMode && modified_) {
        source_.StoreBlobField(field_, std::string_view(reinterpret_cast<const char*>(memory_.Memory()),
                                                        static_cast<size_t>(memory_.Size())));
        modified_ = false;
    }
}

int32_t TorvBlobStream::Read(void* buffer, int32_t count)
{
    // A writer reads back its own pending data.
    if (mode_ == WriteMode)
        return memory_.Read(buffer, count);
    // Seek does not bound the position, so a negative position reads nothing.
    if (position_ < 0)
        return 0;
    int64_t n = std::min<int64_t>(count, size_ - position_);
    if (n <= 0)
        return 0;
    int32_t done;
    if (fromBuffer_) {
        std::string_view bytes = source_.BlobEditBuffer(field_);
        // The edit buffer is fetched on every read and may be shorter than the size_ taken at
        // construction, so the count is clipped again.
        n = std::min<int64_t>(n, static_cast<int64_t>(bytes.size()) - position_);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, bytes.data() + position_, static_cast<size_t>(n));
        done = static_cast<int32_t>(n);
    } else {
        Stream& data = source_.BlobDataStream();
        // The same save-and-restore as in the constructor, here at valueStart_ plus the blob
        // position.
        int64_t saved = data.Position();
        data.Seek(valueStart_ + position_, SeekOrigin::Beginning);
        done = data.Read(buffer, static_cast<int32_t>(n));
        data.Seek(saved, SeekOrigin::Beginning);
    }
    if (done > 0)
        position_ += done;
    return done;
}

int32_t TorvBlobStream::Write(const void* buffer, int32_t count)
{
    if (mode_ != WriteMode)
        throw EorvBlobStreamError("Can not write to stream!");
    // Any write, even of zero bytes, marks the blob for Commit.
    modified_ = true;
    return memory_.Write(buffer, count);
}

void TorvBlobStream::SetSize(int64_t newSize)
{
    if (mode_ != WriteMode)
        throw EorvBlobStreamError("Can not set size of a read only stream!");
    modified_ = true;
    memory_.SetSize(newSize);
}

int64_t TorvBlobStream::Seek(int64_t offset, SeekOrigin origin)
{
    if (mode_ == WriteMode)
        return memory_.Seek(offset, origin);
    switch (origin) {
    case SeekOrigin::Beginning: position_ = offset; break;
    case SeekOrigin::Current: position_ += offset; break;
    case SeekOrigin::End: position_ = size_ + offset; break;
    }
    return position_;
}

int64_t TorvBlobStream::Size() { return mode_ == WriteMode ? memory_.Size() : size_; }

// --- Copies ---------------------------------------------------------------------------------

namespace {

void CopyChunks(Stream& source, Stream& target, int64_t count, int32_t chunk, const CopyProgress& progress,
                TorvRecordset* recordset)
{
    // A large copy is refused up front when the source reports a nonzero size too small for it;
    // smaller copies, and sources of size 0, are checked only by the loop.
    if (count > 0xFFFF) {
        int64_t size = source.Size();
        if (size != 0 && size < source.Position() + count)
            throw EStreamError(kCopyError);
    }
    if (count <= 0)
        return;
    // One buffer of min(count, chunk) bytes serves every step.
    WorkBuffer buffer(static_cast<int32_t>(std::min<int64_t>(count, chunk)));
    int64_t remaining = count;
    int32_t lastPercent = 0;
    while (remaining > 0) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, chunk));
        int32_t done = source.Read(buffer.Data(), n);
        // Stopping early leaves remaining above 0, which raises below; bytes already written stay
        // in target.
        if (done <= 0 || done > n)
            break;
        target.WriteBuffer(buffer.Data(), done);
        remaining -= done;
        if (progress) {
            // Example: a count of 200000 gives 30 after one 61440-byte chunk. The callback fires
            // only when the integer percent changes, so never for 0, and once for 100 at the end.
            int32_t percent = static_cast<int32_t>((count - remaining) * 100 / count);
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(recordset, percent);
            }
        }
    }
    if (remaining > 0)
        throw EStreamError(kCopyError);
}

} // namespace

void CopyStreams(Stream& source, Stream& target, int64_t count, const CopyProgress& progress,
                 TorvRecordset* recordset)
{
    // A count of 0 rewinds the source and copies all of it; an empty source then copies nothing.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Only a remote target gets BeginTransfer and EndTransfer; a remote source changes only the
    // chunk size.
    auto* remoteTarget = dynamic_cast<TorvRemoteStream*>(&target);
    const bool remote = remoteTarget || dynamic_cast<TorvRemoteStream*>(&source);
    const int32_t chunk = remote ? kRemoteChunk : kCopyChunk;
    if (!remoteTarget) {
        CopyChunks(source, target, count, chunk, progress, recordset);
        return;
    }
    // EndTransfer runs on success and on failure; on failure the copy's exception is rethrown.
    remoteTarget->BeginTransfer();
    try {
        CopyChunks(source, target, count, chunk, progress, recordset);
    } catch (...) {
        try {
            remoteTarget->EndTransfer();
        } catch (...) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
    remoteTarget->EndTransfer();
}

void CopyFromIStream(IStream* source, Stream& target, int64_t count)
{
    static const char kIStreamError[] = "Erro lendo stream em \"CopyStreams\"";
    if (!source)
        throw EStreamError(kIStreamError);
    // Seeking to the end reports the size, and the source is then rewound to 0.
    if (count == 0) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        ULARGE_INTEGER end;
        end.QuadPart = 0;
        source->Seek(zero, STREAM_SEEK_END, &end);
        source->Seek(zero, STREAM_SEEK_SET, nullptr);
        count = static_cast<int64_t>(end.QuadPart);
    }
    if (count <= 0)
        return;
    WorkBuffer buffer(static_cast<int32_t>(std::min<int64_t>(count, kCopyChunk)));
    while (count > 0) {
        ULONG n = static_cast<ULONG>(std::min<int64_t>(count, kCopyChunk));
        ULONG done = 0;
        source->Read(buffer.Data(), n, &done);
        // A read that yields no bytes before count is reached raises, as does one that reports
        // more than was asked for.
        if (done == 0 || done > n)
            throw EStreamError(kIStreamError);
        target.WriteBuffer(buffer.Data(), static_cast<int32_t>(done));
        count -= done;
    }
}

// --- Temporary names ------------------------------------------------------------------------

namespace {

// "<temp path>orvSTR<pid>.<module handle>%", fixed for the life of the process.
std::string TempNamePrefix()
{
#ifdef _WIN32
    char path[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof path, path);
    // A length beyond MAX_PATH means the path did not fit, and the folder is then taken as empty.
    std::string folder(path, n <= MAX_PATH ? n : 0);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // The module's own handle: the DLL's in the server module, the program's in the client.
    auto module = reinterpret_cast<uintptr_t>(&__ImageBase);
    return folder + "orvSTR" + std::to_string(GetCurrentProcessId()) + "." + std::to_string(module) + "%";
#else
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR when it is set and nonempty, else /tmp; a separator is added only when missing.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    // On POSIX the module part of the name is always 0.
    return folder + "orvSTR" + std::to_string(::getpid()) + ".0%";
#endif
}

} // namespace

std::string MakeTempFileName()
{
    // The prefix is built once, and the counter taken under the lock gives each call its own
    // number, so two calls in one process and module never get the same name before the counter
    // wraps.
    static const std::string prefix = TempNamePrefix();
    static std::mutex lock;
    static uint32_t counter = 0;
    uint32_t n;
    {
        std::lock_guard<std::mutex> guard(lock);
        n = counter++;
    }
    return prefix + std::to_string(n);
}

std::string ResolveStreamFileName(Stream& stream)
{
    // Known wrappers are unwrapped until a file-backed stream is reached; a TorvStream's wrapped
    // stream is never null, so it can be dereferenced.
    if (auto* temp = dynamic_cast<TTempStream*>(&stream))
        return temp->FileName();
    if (auto* wrapper = dynamic_cast<TorvStream*>(&stream))
        return ResolveStreamFileName(*wrapper->WrappedStream());
    if (auto* buffered = dynamic_cast<TorvBufferedStream*>(&stream)) {
        // AcquireStream may create the backing file here (a TTempStream for
        // TorvBufferedTempStream), and Flush moves the window's bytes into it before its name is
        // handed out.
        if (Stream* inner = buffered->AcquireStream()) {
            buffered->Flush();
            return ResolveStreamFileName(*inner);
        }
    }
    // Any other stream is copied into a new temporary file that is kept after closing, since
    // deleteOnClose is false, so the name stays usable after file goes out of scope.
    std::string name = MakeTempFileName();
    TTempStream file(name, false, fmOpenReadWrite | fmShareDenyNone);
    // Empties a file of the same name that OPEN_ALWAYS may have reused.
    file.SetSize(0);
    if (stream.Size() > 0)
        file.CopyFrom(stream, 0);
    return name;
}

// --- TBits ----------------------------------------------------------------------------------

namespace {
[[noreturn]] void BitsError() { throw EBitsError("Bit index out of bounds"); }
} // namespace

void TBits::SetSize(int32_t bits)
{
    if (bits < 0)
        BitsError();
    // The size is rounded up to whole 32-bit words, so 33 bits take 2 words. Words added on growth
    // start with every bit set; existing words keep their bits, including those beyond the new
    // size.
    size_t words = (static_cast<size_t>(bits) + 31) / 32;
    if (words != words_.size()) {
        std::vector<uint32_t> grown(words, 0xFFFFFFFFu);
        std::copy_n(words_.begin(), std::min(words, words_.size()), grown.begin());
        words_.swap(grown);
    }
    size_ = bits;
}

void TBits::GrowTo(int32_t index)
{
    // index + 1 must fit in an int32, so the largest int32 index is refused.
    if (index < 0 || index == std::numeric_limits<int32_t>::max())
        BitsError();
    SetSize(index + 1);
}

void TBits::IndexError() { BitsError(); }

// Every stored word is set, including bits past size_ in the last word.
void TBits::SetAll(bool value) { std::fill(words_.begin(), words_.end(), value ? 0xFFFFFFFFu : 0u); }

void TBits::WriteToStream(Stream& stream) const
{
    const int32_t bytes = ByteSize();
    if (bytes > 252) // the count is one byte and always whole words
        throw EBitsError("Too many bits to write a bit set to a stream");
    // One count byte plus up to 252 data bytes (63 words), each word stored little-endian.
    uint8_t out[253];
    out[0] = static_cast<uint8_t>(bytes);
    for (size_t i = 0; i < words_.size(); ++i)
        EncodeUInt32(words_[i], out + 1 + i * 4);
    stream.WriteBuffer(out, bytes + 1);
}

void TBits::ReadFromStream(Stream& stream)
{
    uint8_t count;
    stream.ReadBuffer(&count, 1);
    if (count % 4 != 0) // a writer always stores whole words
        throw EBitsError("Corrupt bit set in stream");
    // The count byte is at most 255 and a multiple of 4, so it is at most 252 and fits here.
    uint8_t in[252];
    stream.ReadBuffer(in, count);
    // The size follows the stored words: 8 bytes give 64 bits in 2 words.
    SetSize(count / 4 * 32);
    for (size_t i = 0; i < words_.size(); ++i)
        words_[i] = DecodeUInt32(in + i * 4);
}

// --- TorvTagBag -----------------------------------------------------------------------------

namespace {

// ASCII-only folding; bytes outside A to Z compare as they are.
unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int CompareNames(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // A name that is a prefix of the other sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

std::vector<TorvTagBag::Tag>::iterator TorvTagBag::Find(std::string_view name, bool& found)
{
    // tags_ is kept sorted by CompareNames, so a binary search finds a name or the place it
    // belongs; found is set only on a case-insensitive match.
    auto it = std::lower_bound(tags_.begin(), tags_.end(), name,
                               [](const Tag& tag, std::string_view key) { return CompareNames(tag.name, key) < 0; });
    found = it != tags_.end() && CompareNames(it->name, name) == 0;
    return it;
}

bool TorvTagBag::Add(std::string_view name, std::string_view value)
{
    bool found;
    auto it = Find(name, found);
    // Names that differ only in ASCII case count as duplicates: with "Key" present, Add("KEY",
    // ...) returns false and leaves the value alone.
    if (found)
        return false;
    tags_.insert(it, Tag{std::string(name), std::string(value)});
    return true;
}

void TorvTagBag::SetValue(std::string_view name, std::string_view value)
{
    bool found;
    auto it = Find(name, found);
    // The value is replaced, but the stored spelling of the name is kept.
    if (found)
        it->value = value;
    else
        tags_.insert(it, Tag{std::string(name), std::string(value)});
}

bool TorvTagBag::Contains(std::string_view name) const
{
    bool found;
    // Find changes nothing, so the const_cast only gives access to the shared lookup.
    const_cast<TorvTagBag*>(this)->Find(name, found);
    return found;
}

std::string TorvTagBag::Value(std::string_view name) const
{
    bool found;
    auto it = const_cast<TorvTagBag*>(this)->Find(name, found);
    return found ? it->value : std::string();
}

void TorvTagBag::SaveToStream(Stream& stream) const
{
    // The wrapper does not own stream; the output is the count, then each name and value as framed
    // strings, in sorted order.
    TorvStream out(&stream);
    out.WriteInteger(Count());
    for (const Tag& tag : tags_) {
        out.WriteString(tag.name);
        out.WriteString(tag.value);
    }
}

void TorvTagBag::LoadFromStream(Stream& stream)
{
    // Existing tags are cleared first, so a failure partway leaves only the tags read so far.
    Clear();
    TorvStream in(&stream);
    // Untrusted count: every tag needs its bytes, so the loop ends with the data at the latest.
    uint32_t count = static_cast<uint32_t>(in.ReadInteger());
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = in.ReadString();
        std::string value = in.ReadString();
        // Duplicate names in the data keep the first value, because Add refuses the rest.
        Add(name, value);
    }
}

// --- TBufferManager -------------------------------------------------------------------------

namespace {

ISharedMonitor* Monitor() { return GetSharedMon(); }

struct BufferUnit {
    std::mutex lock;
    TBufferManager* manager = nullptr;
    bool poolEnabled = false;

    BufferUnit() { GetSharedMon(); } // the monitor outlives this unit's state
    ~BufferUnit()
    {
        // At static destruction a manager that is still present is freed now, or later by the last
        // ReleaseBuffer if buffers are still out.
        if (manager)
            manager->FreeWhenUnused();
    }
};

BufferUnit& Unit()
{
    static BufferUnit unit;
    return unit;
}

} // namespace

TBufferManager::TBufferManager()
{
    ISharedMonitor* monitor = Monitor();
    // Without a shared monitor the counter indexes are -1.
    usedCounter_ = monitor ? monitor->RegisterCounter("ORVSTREAM.USEDBUFFERS") : -1;
    totalCounter_ = monitor ? monitor->RegisterCounter("ORVSTREAM.TOTALBUFFERS") : -1;
}

TBufferManager::~TBufferManager() = default;

bool TBufferManager::AnyInUse() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e->inUse; });
}

TBufferEntry* TBufferManager::GetBuffer()
{
    std::lock_guard<std::mutex> guard(lock_);
    ISharedMonitor* monitor = Monitor();
    TBufferEntry* entry = nullptr;
    // The first free entry is reused; a new zeroed kBufferSize entry is added only when every
    // entry is in use.
    for (auto& e : entries_) {
        if (!e->inUse) {
            entry = e.get();
            break;
        }
    }
    if (!entry) {
        auto fresh = std::make_unique<TBufferEntry>();
        fresh->size = kBufferSize;
        fresh->buffer.reset(new uint8_t[kBufferSize]());
        entry = fresh.get();
        entries_.push_back(std::move(fresh));
        if (monitor)
            monitor->IncCounter(totalCounter_);
    }
    entry->inUse = true;
    if (monitor)
        monitor->IncCounter(usedCounter_);
    return entry;
}

void TBufferManager::ReleaseBuffer(TBufferEntry* entry)
{
    bool freeSelf;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ISharedMonitor* monitor = Monitor();
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == entry; });
        // Unknown entries and entries already released are ignored, so a second release of the
        // same entry changes nothing.
        if (it == entries_.end() || !entry->inUse)
            return;
        entry->inUse = false;
        if (monitor)
            monitor->DecCounter(usedCounter_);
        // When more than kMaxKept entries exist, the released entry is discarded instead of being
        // kept for reuse.
        if (entries_.size() > static_cast<size_t>(kMaxKept)) {
            entries_.erase(it);
            if (monitor)
                monitor->DecCounter(totalCounter_);
        }
        // After FreeWhenUnused, the release of the last buffer in use deletes the manager; the
        // delete waits until the lock guard is gone, since the mutex belongs to the object.
        freeSelf = shuttingDown_ && !AnyInUse();
    }
    if (freeSelf)
        delete this;
}

void TBufferManager::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Holders point into the entries' buffers, so clearing is refused while any entry is out.
    if (AnyInUse())
        throw EStreamError("There are used items in BufferManager list");
    entries_.clear();
    if (ISharedMonitor* monitor = Monitor())
        monitor->SetCounter(totalCounter_, 0);
}

void TBufferManager::FreeWhenUnused()
{
    bool freeNow;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Once marked, the manager deletes itself now if nothing is out, or else in ReleaseBuffer;
        // no caller may use it after this call.
        shuttingDown_ = true;
        freeNow = !AnyInUse();
    }
    if (freeNow)
        delete this;
}

int32_t TBufferManager::EntryCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int32_t>(entries_.size());
}

int32_t TBufferManager::UsedCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int32_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->inUse; }));
}

TBufferManager& BufferManager()
{
    BufferUnit& unit = Unit();
    std::lock_guard<std::mutex> guard(unit.lock);
    // The manager is created on first use, under the unit's lock.
    if (!unit.manager)
        unit.manager = new TBufferManager;
    return *unit.manager;
}

void ShutdownBufferManager()
{
    BufferUnit& unit = Unit();
    TBufferManager* manager;
    {
        std::lock_guard<std::mutex> guard(unit.lock);
        manager = unit.manager;
        // The unit forgets the manager first, so a later BufferManager call creates a new one
        // while the old one waits for its buffers.
        unit.manager = nullptr;
    }
    if (manager)
        manager->FreeWhenUnused();
}

// WorkBuffer and TorvBufferedStream read the flag each time they allocate, so a change affects
// only later buffers.
bool BufferPoolEnabled() { return Unit().poolEnabled; }
void EnableBufferPool(bool enabled) { Unit().poolEnabled = enabled; }

} // namespace orv
