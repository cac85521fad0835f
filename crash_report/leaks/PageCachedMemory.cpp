/*
 * Keeps one readability answer per 4 KB page in front of another address space, so repeated small
 * tests query the inner space once per page; a read passes this cached test first and only then
 * reads through the inner space.
 */
#include "crash_report/leaks/PageCachedMemory.h"

#include "crash_report/base/ThreadSlot.h"

#include <cstring>

namespace scryer {
namespace {

constexpr uint32_t kPageShift = 12;
constexpr uint32_t kPageCount = 0x100000;

} // namespace

// If the page table cannot be allocated, every test goes straight to the inner space.
PageCachedMemory::PageCachedMemory(IAddressSpace& inner)
    : inner_(inner), pages_(static_cast<uint8_t*>(AllocateRaw(kPageCount)))
{
    if (pages_)
        std::memset(pages_, 0, kPageCount);
}

PageCachedMemory::~PageCachedMemory() { FreeRaw(pages_); }

bool PageCachedMemory::Readable(uint32_t address, uint32_t count)
{
    if (count == 0)
        return true;
    const uint64_t last = uint64_t(address) + count - 1;
    if (last > 0xFFFFFFFFu)
        return false;
    // Example: address 0x1FFE with count 4 gives last 0x2001, on pages 1 and 2; the range spans
    // pages, so the inner space is asked directly and nothing is cached.
    const uint32_t page = address >> kPageShift;
    if (!pages_ || page != uint32_t(last >> kPageShift)) {
        ++queries_;
        return inner_.Readable(address, count);
    }
    if (pages_[page] == 0) {
        ++queries_;
        // The whole page is tested once; any range inside a page marked readable is then taken as
        // readable.
        pages_[page] = inner_.Readable(page << kPageShift, 1u << kPageShift) ? 1 : 2;
    }
    return pages_[page] == 1;
}

bool PageCachedMemory::Read(uint32_t address, void* target, uint32_t count)
{
    return Readable(address, count) && inner_.Read(address, target, count);
}

} // namespace scryer
