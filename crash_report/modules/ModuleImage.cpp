/*
 * Reads of a buffered image, bounds-checked by Readable before anything is copied.
 */
#include "crash_report/modules/ModuleImage.h"

#include <cstring>

namespace scryer {

bool TBufferModuleImage::Read(uint32_t rva, void* destination, size_t count) const
{
    if (!Readable(rva, count))
        return false;
    // Zero counts skip memcpy, so an empty image's data pointer is never passed to it.
    if (count)
        std::memcpy(destination, image_.data() + rva, count);
    return true;
}

} // namespace scryer
