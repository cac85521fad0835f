#include "crash_report/leaks/LeakStackCapture.h"

#include "crash_report/base/CurrentTib_win.h"

#include <cstring>

namespace scryer {

// The frame is ours (`__builtin_frame_address(0)` of the allocator entry), so its words up to
// StackBase are mapped: plain copies, no readability tests on the allocation path.
void CaptureAllocationStack(const void* callerFrame, uint32_t* stackWords, uint32_t* frames, size_t count)
{
    const auto top = reinterpret_cast<uintptr_t>(CurrentTib()->StackBase);
    auto fp = reinterpret_cast<uintptr_t>(callerFrame);
    // Compared as "fp > top - 8": a stray frame word near 4 GB would wrap "fp + 8" past the test.
    if (fp == 0 || top < 8 || fp > top - 8)
        return;
    const uintptr_t from = fp + 4; // the entry's return address first
    size_t words = (top - from) / 4;
    std::memcpy(stackWords, reinterpret_cast<const void*>(from), (words < count ? words : count) * 4);
    for (size_t i = 0; i < count; ++i) {
        const auto* frame = reinterpret_cast<const uint32_t*>(fp);
        frames[i] = frame[1];
        const uintptr_t next = frame[0];
        if (next <= fp || next > top - 8)
            break;
        fp = next;
    }
}

void CallerStackRange(const void* callerFrame, uint32_t& begin, uint32_t& end)
{
    end = uint32_t(reinterpret_cast<uintptr_t>(CurrentTib()->StackBase));
    begin = uint32_t(reinterpret_cast<uintptr_t>(callerFrame));
    if (begin > end)
        begin = end;
}

} // namespace scryer
