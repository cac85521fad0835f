// One window of bytes over a stream that may be opened only when first needed.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <functional>

namespace orv {

class TBufferManager;
struct TBufferEntry;

// --- TorvBufferedStream ---------------------------------------------------------------------

// One window (capacity bytes) over an underlying stream that may be obtained only when needed.
// Read returns the full count or raises (an exact read), unlike a plain stream.
class TorvBufferedStream : public Stream {
public:
    enum : uint8_t { BufferReads = 1, BufferWrites = 2 };
    // Asked for the underlying stream the first time one is needed.
    using GetStreamEvent = std::function<void(TorvBufferedStream& sender, Stream*& stream)>;

    // Capacity bufferSize, adjusted to the stream's kind: memory 0 (no buffering), file as given,
    // other at least 512. With a stream, size and position are taken from it.
    TorvBufferedStream(Stream* stream, int32_t bufferSize, bool ownsStream = false);
    ~TorvBufferedStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override { return size_; }

    // Writes a dirty window through; the window is then empty.
    void Flush();
    // The underlying stream, obtained now if there is none yet (null when none can be had).
    Stream* AcquireStream();
    Stream* UnderlyingStream() const { return stream_; }
    // Frees the underlying stream whether owned or not; the window is dropped.
    void FreeStream();

    int32_t Capacity() const { return capacity_; }
    uint8_t Buffering() const { return buffering_; }
    void SetBuffering(uint8_t flags) { buffering_ = flags; }
    bool OwnsStream() const { return ownsStream_; }
    void SetOwnsStream(bool owns) { ownsStream_ = owns; }
    bool FlushOnDestroy() const { return flushOnDestroy_; }
    void SetFlushOnDestroy(bool flush) { flushOnDestroy_ = flush; }

    GetStreamEvent OnGetStream;

protected:
    // Exactly count bytes to / from the underlying stream at position (obtaining it if needed).
    virtual void WriteThrough(int64_t position, const void* buffer, int32_t count);
    virtual void ReadThrough(int64_t position, void* buffer, int32_t count);
    // Supplies the underlying stream: fires OnGetStream when assigned, else none.
    virtual Stream* GetStream();

private:
    Stream& RequireStream();
    void AllocateBuffer();
    void ReleaseBuffer();
    void FlushAt(int64_t position);
    void LoadWindow(int64_t position);

    Stream* stream_;
    bool ownsStream_;
    bool flushOnDestroy_ = true;
    uint8_t buffering_ = BufferReads | BufferWrites;
    int32_t capacity_;
    int64_t position_ = 0;
    int64_t size_ = 0;
    int64_t windowStart_ = 0;
    int32_t windowLength_ = 0;
    bool dirty_ = false;
    uint8_t* buffer_ = nullptr;
    int32_t bufferSize_ = 0;
    std::unique_ptr<uint8_t[]> ownBuffer_;
    TBufferEntry* pooled_ = nullptr;
    TBufferManager* pool_ = nullptr;
};

// An 8192-byte window whose temporary file (deleted on close) is created only when the data
// outgrows the window.
class TorvBufferedTempStream : public TorvBufferedStream {
public:
    TorvBufferedTempStream();

protected:
    Stream* GetStream() override;
};

} // namespace orv
