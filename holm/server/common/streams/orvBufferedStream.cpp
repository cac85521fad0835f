/*
 * Caches one window of an underlying stream in a buffer: windowStart_ is where the window begins,
 * windowLength_ is how many bytes are valid, and dirty_ marks bytes still to be written back. A
 * read that fits within the capacity loads the window at its position. A write joins the window
 * while it stays contiguous and within capacity; otherwise the window is flushed and the write
 * goes straight through. Position and size are kept locally, and Seek only moves the position. The
 * underlying stream may be given at construction or obtained on first need through GetStream,
 * which the temp variant uses to create a temp stream only once data no longer fits its window.
 */
#include "holm/server/common/streams/orvBufferedStream.h"

#include "holm/server/common/streams/orvBufferPool.h"
#include "holm/server/common/streams/orvTempStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orv {

// --- TorvBufferedStream ---------------------------------------------------------------------

TorvBufferedStream::TorvBufferedStream(Stream* stream, int32_t bufferSize, bool ownsStream)
    : stream_(stream), ownsStream_(ownsStream), capacity_(std::max(bufferSize, 0))
{
    if (stream_) {
        // With no stream yet, size and position start at zero.
        size_ = stream_->Size();
        position_ = stream_->Position();
    }
    AllocateBuffer();
}

TorvBufferedStream::~TorvBufferedStream()
{
    if (flushOnDestroy_) {
        try {
            Flush();
        } catch (...) {
            // A destructor cannot report; callers that care call Flush first.
        }
    }
    ReleaseBuffer();
    if (ownsStream_)
        delete stream_;
}

// The capacity follows the underlying stream's kind. A buffer never shrinks while the window
// holds bytes, and a larger one takes the window's bytes along.
void TorvBufferedStream::AllocateBuffer()
{
    if (capacity_ == 0)
        return;
    int32_t size = capacity_;
    if (stream_) {
        // A memory stream gets capacity 0, so every later read and write goes through. Any kind
        // other than file or memory gets at least 512 bytes.
        switch (stream_->Kind()) {
        case StreamKind::File: break;
        case StreamKind::Memory: size = 0; break;
        case StreamKind::Other: size = std::max(size, 512); break;
        }
    }
    capacity_ = size;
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
    // A pooled buffer is always 4096 bytes, so bufferSize_ can exceed capacity_; the window is
    // still limited to capacity_.
    if (BufferPoolEnabled() && size <= TBufferManager::kBufferSize) {
        pool = &BufferManager();
        entry = pool->GetBuffer();
        data = entry->buffer.get();
        dataSize = entry->size;
    } else {
        own.reset(new uint8_t[static_cast<size_t>(size)]());
        data = own.get();
    }
    // The window's bytes are copied before ReleaseBuffer, because that call frees the old memory.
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
    // The handler may leave the stream null, and RequireStream then raises.
    if (OnGetStream)
        OnGetStream(*this, stream);
    return stream;
}

Stream* TorvBufferedStream::AcquireStream()
{
    if (!stream_) {
        stream_ = GetStream();
        if (stream_) {
            // A nonzero size_ already counts bytes written into the window and is kept.
            if (size_ == 0)
                size_ = stream_->Size();
            // Now that the stream's kind is known, the capacity is recomputed; for a memory stream
            // it drops to 0.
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
    Stream& stream = RequireStream();
    // Each call seeks to an absolute position, so the underlying stream's own position never
    // matters.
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
    if (dirty_ && windowLength_ > 0) {
        RequireStream(); // first: obtaining the stream may move the window to a larger buffer
        WriteThrough(windowStart_, buffer_, windowLength_);
    }
    // The window restarts empty at the given position even when nothing was dirty.
    windowLength_ = 0;
    windowStart_ = position;
    dirty_ = false;
}

void TorvBufferedStream::Flush() { FlushAt(position_); }

void TorvBufferedStream::LoadWindow(int64_t position)
{
    FlushAt(position);
    RequireStream();
    // For example, size 10000, position 8000 and capacity 8192 give 2000 bytes; a position past
    // the end gives 0.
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
    if (p < 0)
        throw EReadError(kStreamReadError);
    // A read longer than the capacity skips the window and reads straight into the caller's
    // buffer.
    if ((buffering_ & BufferReads) && capacity_ != 0 && count <= capacity_) {
        if (p < windowStart_ || p + count > windowStart_ + windowLength_)
            LoadWindow(p);
        // Checked again because near the end of the stream the loaded window can be shorter than
        // count; the read then goes through directly.
        if (p >= windowStart_ && p + count <= windowStart_ + windowLength_) {
            std::memcpy(buffer, buffer_ + (p - windowStart_), static_cast<size_t>(count));
            position_ = p + count;
            return count;
        }
    }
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
        // The write must start inside the window or exactly at its end, with no gap, and must end
        // within capacity of windowStart_. For example, a window at 0 of length 100 with capacity
        // 8192 takes a write of 50 at 100, but a write at 200 flushes and restarts the window at
        // 200.
        if (p < windowStart_ || p > windowStart_ + windowLength_ || end - windowStart_ > capacity_ ||
            int64_t(count) + windowLength_ > capacity_)
            FlushAt(p);
        if (end - windowStart_ <= capacity_) { // capacity_ may have dropped while flushing
            std::memcpy(buffer_ + (p - windowStart_), buffer, static_cast<size_t>(count));
            dirty_ = true;
            // Overwriting inside the window never shortens it.
            windowLength_ = std::max(windowLength_, static_cast<int32_t>(end - windowStart_));
            size_ = std::max(size_, end);
            position_ = end;
            return count;
        }
    }
    FlushAt(p);
    WriteThrough(p, buffer, count);
    // stream_ is set here, because WriteThrough went through RequireStream.
    size_ = std::max(stream_->Size(), size_);
    position_ = end;
    return count;
}

int64_t TorvBufferedStream::Seek(int64_t offset, SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Beginning: position_ = offset; break;
    case SeekOrigin::Current: position_ += offset; break;
    // No check is made; a negative position raises on the next Read or Write.
    case SeekOrigin::End: position_ = size_ + offset; break;
    }
    return position_;
}

void TorvBufferedStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    // The underlying stream does the resize when it exists, when the new size does not fit the
    // buffer, or when the window does not start at 0. When shrinking, the dirty bytes are flushed
    // first so the window holds nothing past the new end.
    if (stream_ || newSize > capacity_ || windowStart_ != 0) {
        if (newSize < size_)
            FlushAt(position_);
        Stream& stream = RequireStream();
        stream.SetSize(newSize);
        size_ = stream.Size();
    } else {
        // Only the window holds data: it becomes the whole content, grown with zeros.
        int32_t length = static_cast<int32_t>(newSize);
        if (length > windowLength_)
            std::memset(buffer_ + windowLength_, 0, static_cast<size_t>(length - windowLength_));
        windowLength_ = length;
        // A non-empty window is dirty, so its bytes reach a stream once one is obtained.
        dirty_ = length > 0;
        size_ = newSize;
    }
    // Shrinking pulls the position back to the new end.
    position_ = std::min(position_, size_);
}

void TorvBufferedStream::FreeStream()
{
    delete stream_;
    stream_ = nullptr;
    // The window is discarded without being written; the next access obtains a new stream through
    // GetStream.
    windowLength_ = 0;
    dirty_ = false;
}

// Owns the stream it creates lazily, starts with an 8192-byte window, and does not flush at
// destruction.
TorvBufferedTempStream::TorvBufferedTempStream() : TorvBufferedStream(nullptr, 8192, true) { SetFlushOnDestroy(false); }

// Called the first time the window cannot hold the data; the temp stream is opened for reading and
// writing with no sharing restriction.
Stream* TorvBufferedTempStream::GetStream() { return new TTempStream(fmOpenReadWrite | fmShareDenyNone); }

} // namespace orv
