// Readability answers per 4 KB page, for the many small tests of a leak report: one byte per page
// of the 32-bit address space (0 unknown, 1 readable, 2 not), asked once per page.
#pragma once

#include "crash_report/capture/AddressSpace.h"

#include <cstdint>

namespace scryer {

class PageCachedMemory : public IAddressSpace {
public:
    explicit PageCachedMemory(IAddressSpace& inner);
    ~PageCachedMemory() override;
    PageCachedMemory(const PageCachedMemory&) = delete;
    PageCachedMemory& operator=(const PageCachedMemory&) = delete;

    bool Readable(uint32_t address, uint32_t count) override;
    bool Read(uint32_t address, void* target, uint32_t count) override;
    uint32_t ModuleAt(uint32_t address) override { return inner_.ModuleAt(address); }
    // Queries of the inner space so far.
    uint32_t Queries() const { return queries_; }

private:
    IAddressSpace& inner_;
    uint8_t* pages_; // 0x100000 bytes, off the C++ heap (the tracker may own it)
    uint32_t queries_ = 0;
};

} // namespace scryer
