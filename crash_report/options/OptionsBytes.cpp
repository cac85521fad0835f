/*
 * Bytes returns a view into the reader's buffer and moves the position past it, and Little folds
 * such a view into a little-endian value; after a failure every read gives empty or zero.
 */
#include "crash_report/options/OptionsBytes.h"

namespace scryer {

std::string_view ByteReader::Bytes(size_t count)
{
    if (!ok_ || count > Left()) {
        ok_ = false;
        return {};
    }
    std::string_view out = bytes_.substr(at_, count);
    at_ += count;
    return out;
}

uint64_t ByteReader::Little(int width)
{
    std::string_view bytes = Bytes(static_cast<size_t>(width));
    uint64_t v = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        v |= uint64_t(static_cast<uint8_t>(bytes[i])) << (8 * i);
    return v;
}

} // namespace scryer
