#include "crash_report/base/ReadableMemory.h"

#include "crash_report/base/ReadableProtection_win.h"
#include "crash_report/base/SehGuard.h"

#include <windows.h>

#include <cstring>

namespace scryer {

size_t ReadableBytes(const void* address, size_t length)
{
    auto at = reinterpret_cast<uintptr_t>(address);
    size_t counted = 0;
    while (counted < length) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) != sizeof info)
            break;
        if (info.State != MEM_COMMIT || !ReadableProtection(info.Protect))
            break;
        const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd <= at)
            break;
        counted += regionEnd - at;
        at = regionEnd;
    }
    return counted < length ? counted : length;
}

// The region test keeps the copy off guard pages (touching one would disarm it, and a stack
// would lose its growth); the guard covers the memory going away between the test and the copy.
bool SafeRead(void* target, const void* address, size_t length)
{
    if (length == 0)
        return true;
    if (!IsReadable(address, length))
        return false;
    return Guarded([&] { std::memcpy(target, address, length); }) == GuardResult::Completed;
}

} // namespace scryer
