// Little-endian output of the generator's binary carriers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace slgen {

// Everything is appended at the end except by PutU32, which overwrites four bytes already written,
// so a field can be filled in once what follows it is known.
struct ByteOut {
    std::vector<uint8_t> bytes;

    size_t Size() const { return bytes.size(); }
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    // Low byte first: U16(0x1234) appends 0x34 0x12, and U32 is two U16 calls, low half first.
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void Raw(const std::vector<uint8_t>& more) { Raw(more.data(), more.size()); }
    void Text(std::string_view text) { Raw(text.data(), text.size()); }
    void Zeros(size_t count) { bytes.resize(bytes.size() + count); }
    void PutU32(size_t at, uint32_t v)
    {
        // Needs at + 4 <= Size().
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
};

} // namespace slgen
