/*
 * Decides whether a PE image is a library from its file header's DLL flag, returning the caller's
 * fallback when the MZ or PE signature is wrong or a header cannot be read.
 */
#include "crash_report/modules/IsLibraryImage.h"

#include <cstdint>

namespace scryer {

bool IsLibraryImage(const IModuleImage& image, bool fallback)
{
    uint16_t mz = 0;
    uint32_t peOffset = 0;
    if (!image.Read(0, &mz, 2) || mz != 0x5A4D || !image.Read(60, &peOffset, 4))
        return fallback;
    uint32_t signature = 0;
    uint8_t fileHeader[20];
    // The bound keeps peOffset plus the 24 bytes read after it inside the signed 32-bit range.
    if (peOffset > 0x7FFFFFFF - 24 || !image.Read(peOffset, &signature, 4) || signature != 0x00004550 ||
        !image.Read(peOffset + 4, fileHeader, sizeof fileHeader))
        return fallback;
    const uint16_t characteristics = static_cast<uint16_t>(fileHeader[18] | (fileHeader[19] << 8));
    return (characteristics & 0x2000) != 0;
}

} // namespace scryer
