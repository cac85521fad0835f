// Reader of the binary debug data "JDBG": a header of table offsets, delta-coded 7-bit varint tables
// of units, source files, procedures and lines, and an area of packed or masked names. Every offset,
// varint and name is bounded by the data; tables end at their marker or at the end of the data.
#pragma once

#include "crash_report/base/ByteView.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scryer {

class TSLBinDebugScanner {
public:
    // `data` must outlive the scanner. With caching, the four tables are decoded once, here, and
    // searched by halving; without it every lookup walks them from their starts.
    TSLBinDebugScanner(std::span<const uint8_t> data, bool cacheData);

    // Length, signature, version and (when flagged) checksum.
    bool ValidFormat() const { return valid_; }
    static bool IsValidData(std::span<const uint8_t> data);

    std::string UnitAt(uint32_t offset) const;
    std::string SourceFileAt(uint32_t offset) const;
    std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const;
    int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const;

    // The name a reference points at (0 = none): masked text, "@" + packed, or packed.
    std::string NameAt(uint32_t reference) const;

private:
    struct Entry {
        uint32_t address;
        uint32_t first;  // name reference, or the line for line entries
        uint32_t second; // second name reference of procedures
    };

    enum Table { kUnits = 5, kSourceFiles = 9, kProcedures = 13, kLines = 17 };

    // A table decoded, in table order, with the smallest address from each entry to the end: that
    // rises, so the last entry at or below an offset is found by halving, disordered data included.
    struct Decoded {
        std::vector<Entry> entries;
        std::vector<uint32_t> lowestFrom;
    };

    // Walks a table from its start, handing each running entry to `visit` until it returns false.
    template <class Visit> void Walk(Table table, int arity, Visit visit) const;
    // The last entry, in table order, at or below the offset; false when none. Addresses ascend in
    // sound data, and the whole table is read so that disordered data answers as the cached arrays do.
    bool LastAtOrBelow(Table table, int arity, uint32_t offset, Entry& entry) const;
    // The same over a decoded table.
    static bool LastAtOrBelow(const Decoded& decoded, uint32_t offset, Entry& entry);
    // The last entry at or below the offset, from the decoded table when cached.
    bool Find(Table table, int arity, const Decoded& decoded, uint32_t offset, Entry& entry) const;
    Decoded Decode(Table table, int arity) const;
    bool UnitStartAt(uint32_t offset, Entry& unit) const;
    // The entry at or below the offset, when it lies in the unit that holds the offset.
    bool FindInUnit(Table table, int arity, const Decoded& decoded, uint32_t offset, Entry& entry) const;
    std::string PackedName(uint64_t at) const;

    ByteView data_;
    bool valid_ = false;
    bool cached_ = false;
    uint32_t nameArea_ = 0;
    Decoded units_;
    Decoded sourceFiles_;
    Decoded procedures_;
    Decoded lines_;
};

} // namespace scryer
