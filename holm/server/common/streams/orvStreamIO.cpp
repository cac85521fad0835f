#include "holm/server/common/streams/orvStreamIO.h"

#include "holm/server/common/streams/orvBufferPool.h"

#include <algorithm>

namespace orv::streamio {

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
    return n > 0xFFFF && stream.Position() + int64_t(n) > stream.Size();
}

// The framed string readers that report any shortfall with one message.
std::string ReadFramedString(Stream& stream, const char* message)
{
    uint8_t prefix[4];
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
        int32_t n = static_cast<int32_t>(std::min<uint64_t>(count, static_cast<uint64_t>(bufferSize)));
        source.ReadBuffer(buffer, n);
        target.WriteBuffer(buffer, n);
        count -= static_cast<uint64_t>(n);
    }
}

WorkBuffer::WorkBuffer(int32_t size)
{
    if (BufferPoolEnabled() && size <= TBufferManager::kBufferSize) {
        pool_ = &BufferManager();
        entry_ = pool_->GetBuffer();
        data_ = entry_->buffer.get();
    } else {
        own_.reset(new uint8_t[static_cast<size_t>(std::max(size, 1))]);
        data_ = own_.get();
    }
}

WorkBuffer::~WorkBuffer()
{
    if (entry_)
        pool_->ReleaseBuffer(entry_);
}

} // namespace orv::streamio
