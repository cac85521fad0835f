// Builds little-endian byte fixtures in the tests, field by field as the format tables give them.
#pragma once

#include <cstdint>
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
