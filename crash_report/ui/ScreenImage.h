// The pictures a screenshot passes through: the captured true-colour pixels and the 8-bit palette
// picture the PNG is written from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scryer {

// True-colour pixels as 0x00RRGGBB values (the layout of a 32-bit DIB), rows from the top.
// Stride counts pixels; columns from Width to Stride are padding and never read.
struct PixelImageView {
    const uint32_t* Pixels = nullptr;
    uint32_t Width = 0, Height = 0;
    size_t Stride = 0;
    uint32_t At(uint32_t x, uint32_t y) const { return Pixels[size_t(y) * Stride + x]; }
};

struct PaletteEntry {
    uint8_t Red = 0, Green = 0, Blue = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
using Palette256 = std::array<PaletteEntry, 256>;

// Palette indices, rows from the top, each Stride bytes (the width rounded up to 4).
struct IndexedImage {
    uint32_t Width = 0, Height = 0;
    size_t Stride = 0;
    std::vector<uint8_t> Indices;
    Palette256 Colours{};
    size_t ColourCount = 0;
    const uint8_t* Row(uint32_t y) const { return Indices.data() + size_t(y) * Stride; }
};

// Bytes of an 8-bit row: the width rounded up to a multiple of 4.
inline size_t EightBitStride(uint32_t width) { return ((size_t(width) * 8 + 31) & ~size_t(31)) / 8; }

} // namespace scryer
