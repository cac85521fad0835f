// Checksums of the crash-report library: the CRC-16 behind exception IDs and the MD5 digest from
// which data keys are derived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scryer {

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, initial value 0, no final XOR.
uint16_t Crc16(std::string_view text);

using Md5Digest = std::array<uint8_t, 16>;

// MD5 digest of `length` bytes.
Md5Digest Md5(const void* buffer, size_t length);

} // namespace scryer
