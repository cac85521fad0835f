/*
 * Implements two streams over part of another: a read-only window and one blob field of a record
 * set. TSubStream seeks the inner stream to its own position before every read, so windows sharing
 * one inner stream do not disturb each other. TorvBlobStream reads from the field's edit buffer or
 * from a length-prefixed value in the source's data stream, putting that stream's position back
 * after each access. In write mode, bytes collect in a memory stream until Commit hands them to
 * the source.
 */
#include "holm/server/common/streams/orvSubStreams.h"

#include "holm/server/common/streams/orvStreamIO.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orv {

using namespace streamio;

// --- TSubStream -----------------------------------------------------------------------------

TSubStream::TSubStream(Stream* stream, bool ownsStream, int64_t size, int64_t start)
    : stream_(stream), ownsStream_(ownsStream), size_(std::max<int64_t>(size, 0)), start_(std::max<int64_t>(start, 0)),
      position_(start_)
{
    // Negative size and start were clamped to 0 above, so the initial seek is never before the
    // inner stream's beginning.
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
    // Size 0 means no upper bound. Example: start 10, size 5, position 13 and count 8 give n = 10
    // + 5 - 13 = 2.
    if (size_ > 0)
        n = std::min(n, start_ + size_ - position_);
    if (n <= 0)
        return 0;
    // Another window or the owner may have moved the shared inner stream since this window's last
    // call.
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
    // With no upper bound, End ignores the offset and goes to the window's start.
    case SeekOrigin::End: target = size_ > 0 ? start_ + size_ + offset : start_; break;
    default: throw EStreamError("Invalid Origin in TSubStream.Seek");
    }
    // Targets are clamped into the window. With start 10 and size 5, Seek(-3, Beginning) lands at
    // 10 and returns 0, and Seek(20, Beginning) lands at 15 and returns 5.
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
    if (mode != ReadMode && mode != WriteMode)
        throw EorvBlobStreamError("Invalid blob stream mode");
    if (mode == ReadMode && !fromBuffer) {
        if (where < 0)
            throw EorvBlobStreamError("Invalid blob size in TorvBlobStream");
        Stream& data = source.BlobDataStream();
        // The data stream belongs to the source, so its position is saved and restored around the
        // prefix read.
        int64_t saved = data.Position();
        uint8_t prefix[4];
        data.Seek(where, SeekOrigin::Beginning);
        int32_t got = ReadUpTo(data, prefix, 4);
        data.Seek(saved, SeekOrigin::Beginning);
        valueStart_ = where + 4;
        // The prefix must be complete and the value must fit. For example, where 100 with a prefix
        // of 50 needs a data stream of at least 154 bytes.
        if (got != 4 || valueStart_ + int64_t(DecodeUInt32(prefix)) > data.Size())
            throw EorvBlobStreamError("Invalid blob size in TorvBlobStream");
        size_ = DecodeUInt32(prefix);
        return;
    }
    // In every other case `where` is a field index, for both write mode and buffer reads.
    field_ = static_cast<int32_t>(where);
    fieldName_ = source.BlobFieldName(field_);
    // A null field keeps size 0, so reads return nothing.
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
    if (mode_ == WriteMode && modified_) {
        source_.StoreBlobField(field_, std::string_view(reinterpret_cast<const char*>(memory_.Memory()),
                                                        static_cast<size_t>(memory_.Size())));
        // Clearing the flag stops the destructor from storing the same bytes again; a later Write
        // or SetSize sets it anew.
        modified_ = false;
    }
}

int32_t TorvBlobStream::Read(void* buffer, int32_t count)
{
    if (mode_ == WriteMode)
        return memory_.Read(buffer, count);
    // Read-mode Seek does not clamp, so a negative position is possible and reads nothing.
    if (position_ < 0)
        return 0;
    int64_t n = std::min<int64_t>(count, size_ - position_);
    if (n <= 0)
        return 0;
    int32_t done;
    if (fromBuffer_) {
        std::string_view bytes = source_.BlobEditBuffer(field_);
        // The buffer is fetched again on each read and may now be shorter than the size taken at
        // construction.
        n = std::min<int64_t>(n, static_cast<int64_t>(bytes.size()) - position_);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, bytes.data() + position_, static_cast<size_t>(n));
        done = static_cast<int32_t>(n);
    } else {
        Stream& data = source_.BlobDataStream();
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
    // Positions past size_ are allowed here; Read then returns 0.
    switch (origin) {
    case SeekOrigin::Beginning: position_ = offset; break;
    case SeekOrigin::Current: position_ += offset; break;
    case SeekOrigin::End: position_ = size_ + offset; break;
    }
    return position_;
}

int64_t TorvBlobStream::Size() { return mode_ == WriteMode ? memory_.Size() : size_; }

} // namespace orv
