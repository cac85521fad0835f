// The 8-bit palette PNG writer: signature, IHDR, a full 256-entry PLTE, the rows deflated at
// level 9 into IDAT chunks of one output buffer each, IEND.
#pragma once

#include "crash_report/ui/ScreenImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scryer {

using ByteStream = std::vector<uint8_t>;

// Size of the deflate output buffer, and so of every IDAT chunk but the last.
inline constexpr size_t PngIdatBufferSize = 0x3FFFF;

// Appends one chunk: length, type, data, CRC over type and data.
void WritePngChunk(ByteStream& stream, const char (&type)[5], const uint8_t* data, size_t size);
// Appends the whole file. False when the image is empty or zlib fails (the stream then holds a
// partial file). The buffer size is a parameter only so tests can reach its boundaries.
bool WritePngStream(ByteStream& stream, const IndexedImage& image, size_t idatBufferSize = PngIdatBufferSize);

} // namespace scryer
