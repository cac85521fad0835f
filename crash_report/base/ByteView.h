// Bounds-checked little-endian reads over untrusted bytes: every read says whether it fitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace scryer {

class ByteView {
public:
    ByteView() = default;
    explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::span<const uint8_t> span() const { return bytes_; }

    // True when `count` bytes from `offset` lie inside the view (no overflow on hostile values).
    bool Fits(uint64_t offset, uint64_t count) const { return offset <= size() && count <= size() - offset; }

    // The bytes [offset, offset + count); empty when they do not fit.
    ByteView Sub(uint64_t offset, uint64_t count) const
    {
        return Fits(offset, count) ? ByteView(bytes_.subspan(size_t(offset), size_t(count))) : ByteView();
    }

    bool U8(uint64_t offset, uint8_t& value) const
    {
        if (!Fits(offset, 1))
            return false;
        value = bytes_[size_t(offset)];
        return true;
    }

    bool U16(uint64_t offset, uint16_t& value) const
    {
        if (!Fits(offset, 2))
            return false;
        const uint8_t* p = bytes_.data() + offset;
        value = static_cast<uint16_t>(p[0] | p[1] << 8);
        return true;
    }

    bool U32(uint64_t offset, uint32_t& value) const
    {
        if (!Fits(offset, 4))
            return false;
        const uint8_t* p = bytes_.data() + offset;
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
};

} // namespace scryer
