// Builds little-endian byte fixtures in the tests, field by field as the format tables give them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

struct ByteWriter {
    std::vector<uint8_t> bytes;

    size_t Size() const { return bytes.size(); }
    ByteWriter& U8(uint32_t v)
    {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    ByteWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    ByteWriter& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    ByteWriter& Raw(std::vector<uint8_t> more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    ByteWriter& Text(std::string_view s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& Zeros(size_t n)
    {
        bytes.resize(bytes.size() + n);
        return *this;
    }
    void PutU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
};

// In-place little-endian writes into hand-made images.
inline void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = uint8_t(value >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& image, size_t at, uint16_t value)
{
    image[at] = uint8_t(value);
    image[at + 1] = uint8_t(value >> 8);
}

struct PeSectionSpec {
    const char* name;
    uint32_t size;
    uint32_t rva;
};

// The headers of a hand-made PE32 image at the start of `image`: "MZ", "PE", a file header with
// the characteristics, an optional header of 16 directories whose entry `directory` is (rva, size),
// and one section. Gives the offset of the optional header.
inline uint32_t PutPeHeaders(std::vector<uint8_t>& image, uint16_t characteristics, uint32_t directory, uint32_t rva,
                             uint32_t size, PeSectionSpec section)
{
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, 0x40);
    std::memcpy(&image[0x40], "PE\0\0", 4);
    Put16(image, 0x44, 0x14C);
    Put16(image, 0x46, 1);   // sections
    Put16(image, 0x54, 224); // optional header size
    Put16(image, 0x56, characteristics);
    const uint32_t optional = 0x58;
    Put16(image, optional, 0x10B);
    Put32(image, optional + 92, 16);
    Put32(image, optional + 96 + 8 * directory, rva);
    Put32(image, optional + 100 + 8 * directory, size);
    std::strncpy(reinterpret_cast<char*>(&image[optional + 224]), section.name, 8);
    Put32(image, optional + 224 + 8, section.size);
    Put32(image, optional + 224 + 12, section.rva);
    return optional;
}
