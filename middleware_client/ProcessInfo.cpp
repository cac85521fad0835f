/*
 * Names each process's shared block, reads its text from a length-prefixed image, and exposes the
 * block as a fixed-size stream. The stream keeps one position for both reads and writes. Each
 * copies at most up to the block's end and returns the number of bytes moved, so a position at or
 * past the end gives 0.
 */
#include "middleware_client/ProcessInfo.h"

#include <algorithm>
#include <cstring>

namespace orv {

std::string ProcessInfoBlockName(uint32_t processId)
{
    return "TAMARINDUS_GLOBAL_PROCESS_INFO_" + std::to_string(processId);
}

std::string ParseProcessInfoBlock(const uint8_t* block, size_t size)
{
    if (!block || size < 4)
        return "";
    // The length is built byte by byte as little-endian, independent of the host's byte order; the
    // top byte is widened to unsigned before its shift.
    auto length =
        static_cast<int32_t>(block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24);
    if (length <= 0)
        return "";
    // Example: a stated length of 9000 in an 8196-byte block gives 8192 characters, all those that
    // follow the length.
    size_t n = std::min(static_cast<size_t>(length), size - 4);
    return std::string(reinterpret_cast<const char*>(block + 4), n);
}

std::string ReadProcessInfoText() { return ParseProcessInfoBlock(ProcessInfoBlock(), ProcessInfoBlockSize); }

TProcessInfoStream::TProcessInfoStream() : block_(ProcessInfoBlock()), size_(block_ ? ProcessInfoBlockSize : 0) {}

int32_t TProcessInfoStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || position_ >= static_cast<int64_t>(size_))
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(size_) - position_));
    std::memcpy(buffer, block_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TProcessInfoStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || position_ >= static_cast<int64_t>(size_))
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(size_) - position_));
    std::memcpy(block_ + position_, buffer, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TProcessInfoStream::Seek(int64_t offset, SeekOrigin origin)
{
    int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = position_;
    else if (origin == SeekOrigin::End)
        base = static_cast<int64_t>(size_);
    // A negative target clamps to 0; a target past the end is kept, and reads and writes there
    // move nothing.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

} // namespace orv
