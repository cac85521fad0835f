/*
 * Computes the PNG chunk CRC with a 256-entry table, one lookup per byte. The register is passed
 * in and returned uncomplemented, so callers can chain calls over several buffers.
 */
#include "crash_report/ui/PngCrc32.h"

#include <array>

namespace scryer {

namespace {

std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

} // namespace

uint32_t PngCrc32(uint32_t running, const uint8_t* bytes, size_t size)
{
    // Built once, on the first call.
    static const std::array<uint32_t, 256> table = MakeTable();
    for (size_t i = 0; i < size; ++i)
        running = table[(running ^ bytes[i]) & 0xFF] ^ (running >> 8);
    return running;
}

} // namespace scryer
