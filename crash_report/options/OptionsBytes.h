// Little-endian byte writer and bounded reader for the options stream. The reader never reads
// past its bytes: a read beyond them fails, and the first failure sticks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) { Little(v, 2); }
    void U32(uint32_t v) { Little(v, 4); }
    void I32(int32_t v) { Little(static_cast<uint32_t>(v), 4); }
    void U48(uint64_t v) { Little(v, 6); }
    void Bytes(std::string_view bytes) { out_.append(bytes); }

private:
    void Little(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    std::string& out_;
};

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    size_t Left() const { return bytes_.size() - at_; }
    size_t Position() const { return at_; }

    uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t Bits(int width) { return Little(width); }
    // `count` bytes, or "" and failure when fewer are left.
    std::string_view Bytes(size_t count);
    void Fail() { ok_ = false; }

private:
    uint64_t Little(int width);
    std::string_view bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

} // namespace scryer
