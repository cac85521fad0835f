// Bounded by the loaded segment of the ELF image that holds the table.
#include "crash_report/capture/LsdaBytes.h"

#include <link.h>

namespace scryer {
namespace {

struct SegmentSearch {
    uintptr_t address;
    uintptr_t end = 0;
};

// Callback for dl_iterate_phdr: looks through each object's readable PT_LOAD segments and returns
// 1, which stops the iteration, at the first one holding the address, after recording that
// segment's end.
int FindSegment(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<SegmentSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_R))
            continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        // Subtracting before comparing avoids overflow in start + p_memsz; e.g. start 0x1000 and
        // p_memsz 0x200 hold 0x1000 up to 0x11FF.
        if (search->address >= start && search->address - start < header.p_memsz) {
            search->end = start + header.p_memsz;
            return 1;
        }
    }
    return 0;
}

} // namespace

ByteView LsdaBytesAt(const void* lsda)
{
    SegmentSearch search{reinterpret_cast<uintptr_t>(lsda)};
    // dl_iterate_phdr passes on the callback's last return value, so 0 means no segment held the
    // address.
    if (lsda == nullptr || dl_iterate_phdr(FindSegment, &search) == 0)
        return ByteView();
    return ByteView(std::span<const uint8_t>(static_cast<const uint8_t*>(lsda), search.end - search.address));
}

} // namespace scryer
