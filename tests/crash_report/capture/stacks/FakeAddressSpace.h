// A made-up 32-bit address space for stack-scan tests: byte regions at chosen addresses, each
// readable or not, some belonging to a module; module records kept by handle.
#pragma once

#include "crash_report/capture/StackScan.h"
#include "crash_report/modules/ScryerModulesList.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scryer::testing {

// FakeAddressSpace answers every IAddressSpace query from a plain list of regions. Lookups scan
// that list in the order of the Map calls, and the first region holding an address wins. Pokes
// write straight into region bytes whether the region is readable or not, so unreadable regions
// can still be given content.
class FakeAddressSpace final : public IAddressSpace {
public:
    // A region covers [start, start + bytes.size()); the end is always computed in 64 bits, so a
    // region reaching the top of the 32-bit space does not wrap to zero.
    struct Region {
        uint32_t start;
        std::vector<uint8_t> bytes;
        bool readable;
        uint32_t module;
    };

    // A region of `size` bytes filled with `fill` (0x90, a one-byte no-op, by default).
    void Map(uint32_t start, uint32_t size, bool readable = true, uint32_t module = 0, uint8_t fill = 0x90)
    {
        // Appended last, so where a new region overlaps an earlier one, Find still returns the
        // earlier one.
        regions_.push_back({start, std::vector<uint8_t>(size, fill), readable, module});
    }

    // Every address written must lie inside a mapped region, since At looks the region up without
    // a fallback.
    void Poke(uint32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            *At(address++) = b;
    }
    // Writes `bytes` so that they end just before `w`.
    void PokeBefore(uint32_t w, std::initializer_list<uint8_t> bytes) { Poke(w - uint32_t(bytes.size()), bytes); }
    // Little-endian: PokeWord(a, 0x00401300) stores 00 13 40 00 at a..a+3.
    void PokeWord(uint32_t address, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            *At(address + i) = uint8_t(value >> (8 * i));
    }

    // Only this query is counted; Read checks coverage itself without touching queries.
    bool Readable(uint32_t address, uint32_t count) override
    {
        ++queries;
        return Covered(address, count);
    }
    // All or nothing: if any byte is unmapped or unreadable, target is left untouched and false is
    // returned.
    bool Read(uint32_t address, void* target, uint32_t count) override
    {
        if (!Covered(address, count))
            return false;
        auto* out = static_cast<uint8_t*>(target);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = *At(address + i);
        return true;
    }
    // Ignores readability, so an unreadable region still reports its module; unmapped addresses
    // and regions mapped without a module both give 0.
    uint32_t ModuleAt(uint32_t address) override
    {
        const Region* region = Find(address);
        return region ? region->module : 0;
    }

    long queries = 0; // Readable calls (reads check on their own)

private:
    // Walks region by region: with [0x1000,0x1100) and [0x1100,0x1200) both readable, address
    // 0x10F0 and count 0x20 find the first, jump to 0x1100, find the second, jump to 0x1200 ≥
    // 0x1110 and pass. A gap or unreadable region fails, and count 0 passes without any lookup.
    bool Covered(uint32_t address, uint32_t count) const
    {
        uint64_t at = address;
        // 64-bit end, so 0xFFFFFFFE with count 4 gives 0x100000002 instead of wrapping below the
        // start.
        const uint64_t end = uint64_t(address) + count;
        while (at < end) {
            const Region* region = Find(uint32_t(at));
            if (!region || !region->readable)
                return false;
            at = uint64_t(region->start) + region->bytes.size();
        }
        return true;
    }
    const Region* Find(uint32_t address) const
    {
        for (const Region& r : regions_)
            if (address >= r.start && uint64_t(address) < uint64_t(r.start) + r.bytes.size())
                return &r;
        return nullptr;
    }
    // Find hands out a const pointer; the cast is harmless because regions_ itself is not const
    // here.
    uint8_t* At(uint32_t address)
    {
        const Region* region = Find(address);
        return const_cast<uint8_t*>(&region->bytes[address - region->start]);
    }

    std::vector<Region> regions_;
};

class FakeModuleRecords final : public IModuleRecords {
public:
    // Replaces any record already under this handle; the returned reference lives until the next
    // Add with the same handle. Each new record starts with an empty functions list.
    TScryerModuleInfo& Add(uint32_t handle, const std::string& fileName)
    {
        auto record = std::make_unique<TScryerModuleInfo>();
        record->handle = handle;
        record->fileName = fileName;
        record->functions = std::make_unique<TScryerFunctionsList>();
        return *(records_[handle] = std::move(record));
    }
    TScryerModuleInfo* Record(uint32_t handle) override
    {
        auto found = records_.find(handle);
        return found == records_.end() ? nullptr : found->second.get();
    }
    // Unknown handles give an empty file name instead of failing.
    std::string FileName(uint32_t handle) override { return Record(handle) ? Record(handle)->fileName : ""; }

private:
    std::map<uint32_t, std::unique_ptr<TScryerModuleInfo>> records_;
};

} // namespace scryer::testing
