// A strict reader of the 8-bit palette PNGs the library writes, for the tests: every chunk's CRC
// checked against zlib's crc32, the IDAT data inflated with zlib.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

// One chunk as stored in the file: its four-letter type, its payload and the CRC read after it.
struct Chunk {
    std::string Type;
    std::vector<uint8_t> Data;
    uint32_t Crc = 0;
};

struct DecodedPng {
    std::string Error; // empty when the file is sound
    std::vector<Chunk> Chunks;
    uint32_t Width = 0, Height = 0;
    // 256 palette entries of three bytes each, red, green, blue.
    std::array<uint8_t, 768> Palette{};
    std::vector<std::vector<uint8_t>> Rows; // the filter byte first
    // The colour of a pixel as 0x00RRGGBB.
    uint32_t Colour(uint32_t x, uint32_t y) const
    {
        // Byte 0 of each row is the filter byte, so pixel x sits at 1 + x and its value is taken
        // as the palette index without undoing any filter.
        const uint8_t i = Rows[y][1 + x];
        return uint32_t(Palette[i * 3]) << 16 | uint32_t(Palette[i * 3 + 1]) << 8 | Palette[i * 3 + 2];
    }
};

// Reads four bytes with the most significant first, as PNG stores lengths and CRCs.
inline uint32_t BigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline DecodedPng DecodePng(const std::vector<uint8_t>& file)
{
    DecodedPng png;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
        png.Error = "signature";
        return png;
    }
    std::vector<uint8_t> idat;
    // Each chunk takes 12 + length bytes: 4 for the length, 4 for the type, the data and then 4
    // for the CRC.
    for (size_t at = 8; at < file.size();) {
        if (file.size() - at < 12)
            return png.Error = "truncated chunk", png;
        const uint32_t length = BigEndian(&file[at]);
        // The check subtracts from the remaining size rather than adding to at, because a huge
        // length would make the sum overflow.
        if (file.size() - at - 12 < length)
            return png.Error = "chunk length", png;
        Chunk chunk;
        chunk.Type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.Data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        chunk.Crc = BigEndian(&file[at + 8 + length]);
        // The CRC covers the type and the data but not the length field.
        if (uint32_t(crc32(0, &file[at + 4], 4 + length)) != chunk.Crc)
            return png.Error = "crc of " + chunk.Type, png;
        if (chunk.Type == "IDAT")
            idat.insert(idat.end(), chunk.Data.begin(), chunk.Data.end());
        png.Chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    // IHDR must come first, PLTE second and IEND last, so at least one chunk, such as IDAT, stands
    // between them.
    if (png.Chunks.size() < 4 || png.Chunks.front().Type != "IHDR" || png.Chunks[1].Type != "PLTE" ||
        png.Chunks.back().Type != "IEND")
        return png.Error = "chunk order", png;
    const auto& ihdr = png.Chunks.front().Data;
    if (ihdr.size() != 13)
        return png.Error = "IHDR size", png;
    png.Width = BigEndian(&ihdr[0]);
    png.Height = BigEndian(&ihdr[4]);
    if (png.Chunks[1].Data.size() != 768)
        return png.Error = "PLTE size", png;
    std::copy(png.Chunks[1].Data.begin(), png.Chunks[1].Data.end(), png.Palette.begin());

    const size_t rowBytes = size_t(png.Width) + 1;
    // The buffer has one spare byte, so surplus image data shows up: width 3 and height 2 give
    // rows of 4 bytes, a 9-byte buffer, and exactly 8 bytes must come out.
    std::vector<uint8_t> raw(rowBytes * png.Height + 1);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, idat.data(), uLong(idat.size())) != Z_OK)
        return png.Error = "inflate", png;
    if (rawSize != rowBytes * png.Height)
        return png.Error = "image data size", png;
    for (uint32_t y = 0; y < png.Height; ++y)
        png.Rows.emplace_back(raw.begin() + y * rowBytes, raw.begin() + (y + 1) * rowBytes);
    return png;
}

} // namespace pngtest
