// The CRC-32 that guards every PNG chunk (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

// Runs the CRC register over the bytes. A chunk's CRC is the complement of the register started at
// 0xFFFFFFFF and run over the chunk type and data.
uint32_t PngCrc32(uint32_t running, const uint8_t* bytes, size_t size);

} // namespace scryer
