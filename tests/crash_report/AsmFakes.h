// A fake address space (regions of bytes) and a fake locator of code and objects, for the
// assembler listing and the report text.
#pragma once

#include "crash_report/report/AsmListingSources.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scryer::fakes {

// Regions are keyed by base address, and adding at an existing base replaces that region.
class FakeMemory : public IAsmMemory {
public:
    void Add(uint32_t base, std::vector<uint8_t> bytes) { regions_[base] = std::move(bytes); }
    void Add(uint32_t base, const char* text, size_t size) { Add(base, std::vector<uint8_t>(text, text + size)); }

    // Copies one byte at a time from the region with the greatest base not above the address, so a
    // read can run on into an adjacent region. It stops at the first gap or past 0xFFFFFFFF and
    // returns the number of bytes copied.
    size_t Read(uint32_t va, uint8_t* dst, size_t count) const override
    {
        size_t done = 0;
        while (done < count) {
            const uint64_t at = uint64_t(va) + done;
            auto it = regions_.upper_bound(static_cast<uint32_t>(at));
            if (at > 0xFFFFFFFFull || it == regions_.begin())
                break;
            --it;
            const uint64_t offset = at - it->first;
            if (offset >= it->second.size())
                break;
            dst[done++] = it->second[offset];
        }
        return done;
    }

private:
    std::map<uint32_t, std::vector<uint8_t>> regions_;
};

class FakeLocator : public IAsmLocator {
public:
    // Maps every address from first to last inclusive; the 64-bit counter lets last = 0xFFFFFFFF
    // end the loop.
    void Code(uint32_t first, uint32_t last, AsmLocation location)
    {
        for (uint64_t a = first; a <= last; ++a)
            code_[static_cast<uint32_t>(a)] = location;
    }
    void Object(uint32_t va, std::string name) { objects_[va] = std::move(name); }

    // Lookups are exact: only addresses registered through Code or Object are found.
    bool Locate(uint32_t va, AsmLocation& out) const override
    {
        auto it = code_.find(va);
        if (it == code_.end())
            return false;
        out = it->second;
        return true;
    }
    bool ObjectClassName(uint32_t va, std::string& name) const override
    {
        auto it = objects_.find(va);
        if (it == objects_.end())
            return false;
        name = it->second;
        return true;
    }

private:
    std::map<uint32_t, AsmLocation> code_;
    std::map<uint32_t, std::string> objects_;
};

} // namespace scryer::fakes
