// fastlzw: the framework's small LZ block codec for request/reply payload chunks and dictionary
// records. A block carries no length of its own; the caller keeps the compressed size beside it
// and knows how many bytes it may produce.
//
// Block layout: first byte 0x80 = stored (the bytes follow as they are); otherwise compressed:
// groups of a big-endian 16-bit control word (bit 15 first, 1 = copy item) and up to 16 items.
// A literal is 1 byte; a copy is either a match (big-endian distance*16 + length-3, distance
// 1..4095, length 3..18) or, with distance 0, a run: 0, (len-16) hi, (len-16) lo, byte.
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

// A block that cannot be compressed or decoded (too large, truncated, or out of bounds).
ORV_EXCEPTION_CLASS(EFastLzwError, Exception);

// Largest block the codec handles: positions are 16-bit.
constexpr size_t kFastLzwMaxCount = 65535;
// The compressor may write this far past `count` before it falls back to a stored block.
constexpr size_t kFastLzwTargetSlack = 6;

// Compressor work area: the last position seen for each of the 4096 hash values.
using FastLzwHashTable = std::array<uint16_t, 4096>;

// Compresses `count` bytes (at most kFastLzwMaxCount, else EFastLzwError) of `source` into
// `target`, which must hold count + kFastLzwTargetSlack bytes. Returns the block size, never more
// than count + 1.
size_t CompressBlock(const uint8_t* source, uint8_t* target, size_t count, FastLzwHashTable& table);

// Decodes the `blockSize` bytes at `source` into `target`, producing at most `capacity` bytes.
// Returns the number of bytes produced. A block that would read past its end, write past the
// capacity or copy from before the start of the output raises EFastLzwError.
size_t DecompressBlock(const uint8_t* source, size_t blockSize, uint8_t* target, size_t capacity);

// Looks up the earlier occurrence of the three bytes at `position` and measures how far it
// matches (at most 18 bytes, never past `count`); records `position` in the table. True, with the
// match's position and length set, when the match is at least 3 bytes long. Positions are
// 16-bit: `count` is at most kFastLzwMaxCount, as for CompressBlock.
bool FindMatch(const uint8_t* source, size_t position, size_t count, size_t& matchPosition, size_t& length,
               FastLzwHashTable& table);

} // namespace orv
