/*
 * Copies a byte range out of an in-memory module image, refusing any range that does not lie
 * inside it.
 */
#include "crash_report/ModuleImage.h"

#include <cstring>

namespace scryer {

bool TBufferModuleImage::Read(uint32_t rva, void* destination, size_t count) const
{
    // Subtracting instead of adding keeps rva + count from overflowing.
    if (rva > image_.size() || count > image_.size() - rva)
        return false;
    if (count)
        std::memcpy(destination, image_.data() + rva, count);
    return true;
}

} // namespace scryer
