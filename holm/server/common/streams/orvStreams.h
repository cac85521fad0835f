// The framework's streams: length-prefixed strings, a windowed buffer over a lazily opened
// stream, self-deleting temporary files, a read-only window onto another stream, a stream over one
// blob field, chunked copies with progress, the row null map (TBits), the tag bag and a pool of
// 4096-byte buffers. Integers in every stream form are little-endian.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct IStream; // the system's COM stream (COM.h)

namespace orv {

class TorvRecordset;

ORV_EXCEPTION_CLASS(EBitsError, Exception);
ORV_EXCEPTION_CLASS(EorvBlobStreamError, EStreamError);

// --- TorvStream -----------------------------------------------------------------------------

// Forwards to the wrapped stream and adds the framework's framing: int32 length + bytes.
// Every length read here is untrusted: taken as unsigned, refused when it runs past a known end,
// and read in bounded steps, so a forged length never allocates more than the data holds.
class TorvStream : public Stream {
public:
    // Over stream; with none, over a new memory stream that it owns.
    explicit TorvStream(Stream* stream = nullptr, bool ownsStream = false);
    ~TorvStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override;

    Stream* WrappedStream() const { return stream_; }
    bool OwnsStream() const { return ownsStream_; }
    void SetOwnsStream(bool owns) { ownsStream_ = owns; }

    void WriteInteger(int32_t value);
    int32_t ReadInteger(); // short read: EReadError
    void WriteString(std::string_view text); // int32 length, then the bytes
    void WriteRaw(std::string_view text);    // the bytes only
    void WriteStream(Stream& other);         // int32 size of other, then all of it from its start

    // int32 length, then exactly that many bytes; short reads raise EReadError.
    std::string ReadDataString();
    // int32 length, then the bytes; any shortfall raises EStreamError.
    std::string ReadString();
    // Like ReadString on any stream; the result is the n bytes followed by one zero byte.
    static std::string ReadStringWithNullTerm(Stream& stream);
    // int32 n, then n bytes copied from source to target (or skipped).
    static void CopyBlock(Stream& source, Stream& target);
    static void SkipBlock(Stream& stream);

private:
    Stream* stream_;
    bool ownsStream_;
};

// --- TorvBufferedStream ---------------------------------------------------------------------

class TBufferManager;
struct TBufferEntry;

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

// --- TTempStream ----------------------------------------------------------------------------

// A file opened (or created) with the temporary attribute and, unless kept, deleted when its
// handle closes. Mode: access in bits 0-1 (read, write, read-write), sharing in bits 4-7
// (none, none, read, write, read+write; delete sharing is always added), as the fm* constants.
// Natively the file is unlinked when the stream closes; sharing does not apply.
class TTempStream : public HandleStream {
public:
    explicit TTempStream(uint32_t mode); // generated name, deleted on close
    TTempStream(const std::string& fileName, bool deleteOnClose, uint32_t mode);
    ~TTempStream() override;

    StreamKind Kind() const override { return StreamKind::File; }
    const std::string& FileName() const { return fileName_; }
    bool Keep() const { return keep_; }

private:
    void Open(uint32_t mode);

    std::string fileName_;
    bool keep_;
};

// --- TSubStream -----------------------------------------------------------------------------

// A read-only window [start, start + size) onto another stream (size 0: no upper bound, and the
// end is the start). Keeps its own position, so several windows may share one inner stream.
class TSubStream : public Stream {
public:
    TSubStream(Stream* stream, bool ownsStream, int64_t size, int64_t start);
    ~TSubStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override; // raises
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override; // raises

    Stream* InnerStream() const { return stream_; }
    int64_t WindowStart() const { return start_; }
    int64_t WindowSize() const { return size_; }

private:
    Stream* stream_;
    bool ownsStream_;
    int64_t size_;
    int64_t start_;
    int64_t position_; // in the inner stream's coordinates
};

// --- TorvBlobStream -------------------------------------------------------------------------

// What a blob stream needs of its record set: the current row's fields and the data stream.
class IorvBlobSource {
public:
    virtual bool BlobFieldIsNull(int32_t field) = 0;
    // The field's edit buffer on the current row (a computed field evaluated first).
    virtual std::string_view BlobEditBuffer(int32_t field) = 0;
    virtual Stream& BlobDataStream() = 0;
    // Stores the bytes written through a write-mode blob stream as the field's value.
    virtual void StoreBlobField(int32_t field, std::string_view bytes) = 0;
    virtual std::string BlobFieldName(int32_t field) = 0;

protected:
    ~IorvBlobSource() = default;
};

// One unsized field of the current row. Mode 0 reads: from the edit buffer (where = field index)
// or from the data stream (where = offset of the value's int32 length prefix). Mode 1 writes:
// bytes collect in memory and are stored through the source on Commit (or destruction).
class TorvBlobStream : public Stream {
public:
    enum Mode : int32_t { ReadMode = 0, WriteMode = 1 };

    TorvBlobStream(IorvBlobSource& source, bool fromBuffer, int32_t mode, int64_t where);
    ~TorvBlobStream() override; // commits a modified write-mode stream; failures there are lost

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override;

    // Stores the written bytes into the field now (raising on failure); later writes commit again.
    void Commit();
    const std::string& FieldName() const { return fieldName_; }
    bool Modified() const { return modified_; }

private:
    IorvBlobSource& source_;
    int32_t field_ = -1;
    int32_t mode_;
    bool fromBuffer_;
    int64_t valueStart_ = 0;
    int64_t position_ = 0;
    int64_t size_ = 0;
    MemoryStream memory_;
    bool modified_ = false;
    std::string fieldName_;
};

// --- TorvRemoteStream and copies ------------------------------------------------------------

// A stream over a network transfer; copies bracket their writes with these two hooks.
class TorvRemoteStream : public Stream {
public:
    virtual void BeginTransfer() {}
    virtual void EndTransfer() {}
};

using CopyProgress = std::function<void(TorvRecordset* recordset, int32_t percent)>;

// Copies count bytes (0: all of source from its start) in chunks of 4096 when either side is a
// TorvRemoteStream, else 61440. Progress gets each change of the integer percent.
void CopyStreams(Stream& source, Stream& target, int64_t count, const CopyProgress& progress = {},
                 TorvRecordset* recordset = nullptr);
// Copies count bytes (0: all of it, from its start) from a COM stream.
void CopyFromIStream(IStream* source, Stream& target, int64_t count);

// <temp path>orvSTR<pid>.<module handle>%<counter>; the first name of a process ends in %0.
std::string MakeTempFileName();
// A file holding stream's bytes: a temp stream's own file, a wrapper's inner stream's, else a new
// (kept) temporary file with a copy of the whole stream.
std::string ResolveStreamFileName(Stream& stream);

// --- TBits ----------------------------------------------------------------------------------

// Bits in 32-bit words; the stream form is one byte count (words × 4, at most 252) and the bytes.
class TBits {
public:
    int32_t Size() const { return size_; }
    void SetSize(int32_t bits); // bits added read as set
    // Inline: record sets test and set a bit per field of every row.
    void Set(int32_t index, bool value) // grows to index + 1
    {
        if (index < 0 || index >= size_)
            GrowTo(index);
        const uint32_t mask = 1u << (index & 31);
        uint32_t& word = words_[static_cast<size_t>(index) >> 5];
        word = value ? (word | mask) : (word & ~mask);
    }
    bool Get(int32_t index) const
    {
        if (index < 0 || index >= size_)
            IndexError();
        return (words_[static_cast<size_t>(index) >> 5] >> (index & 31)) & 1;
    }
    void SetAll(bool value);
    int32_t ByteSize() const { return static_cast<int32_t>(words_.size() * 4); }
    const std::vector<uint32_t>& Words() const { return words_; }

    void WriteToStream(Stream& stream) const;
    void ReadFromStream(Stream& stream);

private:
    void GrowTo(int32_t index);
    [[noreturn]] static void IndexError();

    int32_t size_ = 0;
    std::vector<uint32_t> words_;
};

// --- TorvTagBag -----------------------------------------------------------------------------

// Name/value texts kept sorted by name, compared case-insensitively (ASCII); adding a name that is
// already present keeps the first value.
class TorvTagBag {
public:
    struct Tag {
        std::string name;
        std::string value;
    };

    void Clear() { tags_.clear(); }
    void Assign(const TorvTagBag& other) { tags_ = other.tags_; }
    // False when the name was present (its value stays).
    bool Add(std::string_view name, std::string_view value);
    // Replaces the value of a present name, else adds it.
    void SetValue(std::string_view name, std::string_view value);
    bool Contains(std::string_view name) const;
    std::string Value(std::string_view name) const; // "" when absent
    int32_t Count() const { return static_cast<int32_t>(tags_.size()); }
    const Tag& operator[](int32_t index) const { return tags_.at(static_cast<size_t>(index)); }

    // int32 count, then per tag its name and value as int32 length + bytes.
    void SaveToStream(Stream& stream) const;
    void LoadFromStream(Stream& stream); // clears first

private:
    std::vector<Tag>::iterator Find(std::string_view name, bool& found);
    std::vector<Tag> tags_;
};

// --- TBufferManager -------------------------------------------------------------------------

struct TBufferEntry {
    bool inUse = false;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> buffer;
};

// A pool of fixed-size buffers reporting "ORVSTREAM.USEDBUFFERS" and "ORVSTREAM.TOTALBUFFERS" to
// the shared monitor. Create with new: FreeWhenUnused lets the manager delete itself once the
// last buffer is back.
class TBufferManager {
public:
    static constexpr int32_t kBufferSize = 4096;
    static constexpr int32_t kMaxKept = 255;

    TBufferManager();
    ~TBufferManager();
    TBufferManager(const TBufferManager&) = delete;
    TBufferManager& operator=(const TBufferManager&) = delete;

    TBufferEntry* GetBuffer();
    void ReleaseBuffer(TBufferEntry* entry);
    // Frees every buffer; raises while any is in use.
    void Clear();
    // Deletes the manager now, or when its last buffer is released.
    void FreeWhenUnused();

    int32_t BufferSize() const { return kBufferSize; }
    int32_t EntryCount();
    int32_t UsedCount();

private:
    bool AnyInUse() const;

    std::mutex lock_;
    std::vector<std::unique_ptr<TBufferEntry>> entries_;
    bool shuttingDown_ = false;
    int32_t usedCounter_;
    int32_t totalCounter_;
};

// The process-wide manager of this unit (created on first use) and its shutdown.
TBufferManager& BufferManager();
void ShutdownBufferManager();
// Whether buffered streams and copies take their buffers from the pool. Off in this system.
bool BufferPoolEnabled();
void EnableBufferPool(bool enabled);

} // namespace orv
