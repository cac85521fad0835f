// A connection for fuzz targets: the input handed out in uneven pieces (1 to `spread` bytes,
// varying with the position), then the connection reported lost, so no read ever waits.
#pragma once

#include "holm/server/common/conn/orvConn.h"

#include <algorithm>
#include <cstring>

namespace orvfuzz {

class BytesConn : public orv::TCustomConn {
public:
    BytesConn(const uint8_t* data, size_t size, size_t spread) : data_(data), size_(size), spread_(spread) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        if (position_ >= size_)
            return ConnectionLost;
        size_t n = std::min<size_t>({static_cast<size_t>(count), size_ - position_, 1 + position_ % spread_});
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t count) override { return count; }
    void Reconnect(int32_t) override {}
    void SetTimeout(int32_t) override {}

private:
    const uint8_t* data_;
    size_t size_;
    size_t spread_;
    size_t position_ = 0;
};

} // namespace orvfuzz
