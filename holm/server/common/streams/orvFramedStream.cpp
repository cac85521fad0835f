/*
 * Implements TorvStream, which forwards plain reads, writes, seeks and sizing to the wrapped
 * stream and adds length-prefixed framing on top, using the streamio helpers. Writers emit a
 * 4-byte little-endian int32 length and then the bytes. Readers take the length as unsigned,
 * refuse a long length that runs past the stream's size, and read the body in bounded steps. The
 * static readers accept any Stream, so data can be unframed from streams that are not TorvStreams.
 */
#include "holm/server/common/streams/orvFramedStream.h"

#include "holm/server/common/streams/orvStreamIO.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orv {

using namespace streamio;

// --- TorvStream -----------------------------------------------------------------------------

TorvStream::TorvStream(Stream* stream, bool ownsStream) : stream_(stream), ownsStream_(ownsStream)
{
    // Without a given stream the wrapper owns a fresh memory stream, so stream_ is never null.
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
    // Stored as little-endian two's-complement bits: -1 is written as FF FF FF FF, and ReadInteger
    // turns those back into -1.
    EncodeUInt32(static_cast<uint32_t>(value), bytes);
    WriteBuffer(bytes, 4);
}

int32_t TorvStream::ReadInteger() { return static_cast<int32_t>(ReadLength(*this)); }

void TorvStream::WriteString(std::string_view text)
{
    // Longer text cannot carry an int32 prefix; the check runs before anything is written, so a
    // refused call leaves the stream untouched.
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
    int64_t size = other.Size();
    if (size > std::numeric_limits<int32_t>::max())
        throw EWriteError(kStreamWriteError);
    WriteInteger(static_cast<int32_t>(size));
    if (size > 0)
        CopyFrom(other, 0);
}

std::string TorvStream::ReadDataString()
{
    uint32_t n = ReadLength(*this);
    // A long length that runs past the end raises EStreamError; any other shortfall in the body
    // raises EReadError.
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
    text.push_back('\0');
    return text;
}

void TorvStream::CopyBlock(Stream& source, Stream& target)
{
    uint32_t n = ReadLength(source);
    uint8_t buffer[8192];
    CopyExact(source, target, n, buffer, sizeof buffer);
}

void TorvStream::SkipBlock(Stream& stream)
{
    uint32_t n = ReadLength(stream);
    // n is below 4 GiB, so the int64 sum cannot overflow; a block that ends past Size() raises
    // before any seek.
    int64_t target = stream.Position() + int64_t(n);
    if (target > stream.Size())
        throw EReadError(kStreamReadError);
    stream.Seek(target, SeekOrigin::Beginning);
}

} // namespace orv
