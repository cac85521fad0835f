// A read-only stream over a module's image as loaded in memory. Its size is taken as 0x7FFFFFFF
// since the image's end is not known before its headers are read; destroying it frees nothing.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"

#include <cstdint>

namespace scryer {

class THModuleStream : public orv::Stream {
public:
    explicit THModuleStream(uintptr_t base) : base_(base) {}

    // Copies the readable bytes from the position on (fewer at unreadable memory).
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, orv::SeekOrigin origin) override;
    int64_t Size() override { return kSize; }

    // Reads count bytes only when all of them are readable; tells whether they were read.
    bool CheckedRead(void* buffer, int32_t count);

    static constexpr int64_t kSize = 0x7FFFFFFF;

private:
    uintptr_t base_;
    int64_t position_ = 0;
};

} // namespace scryer
