// Bounded by the committed, readable region that holds the table (an image section).
#include "crash_report/capture/LsdaBytes.h"

#include <windows.h>

namespace scryer {

ByteView LsdaBytesAt(const void* lsda)
{
    MEMORY_BASIC_INFORMATION region;
    // VirtualQuery describes the run of pages from lsda's page on that share one state and
    // protection; only committed pages can be read.
    if (lsda == nullptr || VirtualQuery(lsda, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT)
        return ByteView();
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // A guard or no-access page would fault on its first read even when a readable bit is also
    // set.
    if (!(region.Protect & readable) || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
        return ByteView();
    const auto* begin = static_cast<const uint8_t*>(lsda);
    // The view ends at the region's end, which can lie many pages past lsda.
    const auto* end = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    return ByteView(std::span<const uint8_t>(begin, size_t(end - begin)));
}

} // namespace scryer
