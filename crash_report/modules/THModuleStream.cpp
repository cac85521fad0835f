/*
 * Reads a loaded module's memory from its base address, sharing one position across calls. Read
 * takes the readable prefix of a request, CheckedRead takes all or nothing, and Seek moves the
 * position.
 */
#include "crash_report/modules/THModuleStream.h"

#include "crash_report/base/ReadableMemory.h"

namespace scryer {
namespace {

const void* At(uintptr_t base, int64_t position)
{
    return reinterpret_cast<const void*>(base + static_cast<uintptr_t>(position));
}

} // namespace

int32_t THModuleStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || position_ >= kSize)
        return 0;
    // The count is clamped so the position never passes kSize: at position 0x7FFFFFF0, a request
    // for 64 bytes reads at most 15.
    if (count > kSize - position_)
        count = static_cast<int32_t>(kSize - position_);
    const size_t readable = ReadableBytes(At(base_, position_), static_cast<size_t>(count));
    if (readable == 0 || !SafeRead(buffer, At(base_, position_), readable))
        return 0;
    position_ += static_cast<int64_t>(readable);
    return static_cast<int32_t>(readable);
}

int64_t THModuleStream::Seek(int64_t offset, orv::SeekOrigin origin)
{
    int64_t target = offset;
    if (origin == orv::SeekOrigin::Current)
        target = position_ + offset;
    else if (origin == orv::SeekOrigin::End)
        target = kSize + offset;
    // A target below zero is ignored and the old position is returned. Targets past kSize are
    // kept, and Read then returns 0.
    if (target >= 0)
        position_ = target;
    return position_;
}

bool THModuleStream::CheckedRead(void* buffer, int32_t count)
{
    if (count < 0 || count > kSize - position_)
        return false;
    if (count == 0)
        return true;
    if (!SafeRead(buffer, At(base_, position_), static_cast<size_t>(count)))
        return false;
    position_ += count;
    return true;
}

} // namespace scryer
