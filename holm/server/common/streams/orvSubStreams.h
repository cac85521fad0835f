// Streams onto part of another: a read-only window and one blob field of a record set.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>

namespace orv {

ORV_EXCEPTION_CLASS(EorvBlobStreamError, EStreamError);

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

} // namespace orv
