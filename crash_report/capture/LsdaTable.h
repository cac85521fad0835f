// A function's exception table as GCC writes it for the C++ personality routine (the LSDA of the
// unwind tables): a header of pointer encodings, the call-site table, the action chains and the
// type table. Read over a bounded byte range for a target of either pointer size, so one reader
// serves the live walk of i686 and x86_64 frames and table tests over hand-made bytes.
#pragma once

#include "crash_report/base/ByteView.h"

#include <cstdint>

namespace scryer {

// Bases of the relative pointer encodings, and the target's pointer size (4 or 8).
struct LsdaBases {
    uint64_t Text = 0;     // text-relative
    uint64_t Data = 0;     // data-relative
    uint64_t Function = 0; // the function's first address (the frame's region start)
    unsigned PointerSize = sizeof(void*);
};

// One entry of the call-site table, in addresses.
struct LsdaCallSite {
    uint64_t Start = 0;
    uint64_t Length = 0;
    uint64_t LandingPad = 0; // 0: the region has no landing pad
    uint64_t Action = 0;     // 0: cleanups only; else 1 + the offset of its first action record
};

// Where a type entry leads: the type_info's address, or (Indirect) the address of a pointer to
// it. Address 0 is the catch-all clause.
struct LsdaType {
    uint64_t Address = 0;
    bool Indirect = false;
};

enum class LsdaSite {
    NotFound,   // no entry holds the address: the personality routine would terminate
    NoHandler,  // an entry without landing pad: unwinding passes through
    LandingPad, // an entry with a landing pad (see its action)
    Malformed,  // the table ends or reads outside the bytes
};

class LsdaTable {
public:
    // Reads the header of the table whose first byte is bytes[0], found at `address` in memory.
    // False when the header does not fit or uses an encoding that cannot be read.
    bool Open(ByteView bytes, uint64_t address, const LsdaBases& bases);

    // The call-site entry holding ip (an address inside the call instruction).
    LsdaSite Find(uint64_t ip, LsdaCallSite& site) const;

    // Action chains: Start sets a cursor on the site's first record; Next gives the record's type
    // filter (> 0 a catch clause, 0 a cleanup, < 0 an allowed-type list) and moves on.
    // Next is false at the chain's end or when a record does not fit; a chain of more records
    // than the action table could hold is cut there (a looping chain).
    class ActionCursor {
    public:
        bool Next(int64_t& filter);

    private:
        friend class LsdaTable;
        const LsdaTable* table_ = nullptr;
        uint64_t offset_ = 0;
        uint64_t steps_ = 0;
        bool done_ = true;
    };
    ActionCursor Actions(const LsdaCallSite& site) const;

    // The type entry of a catch filter (> 0). False when there is no type table or the entry does
    // not fit.
    bool CatchType(int64_t filter, LsdaType& type) const;
    // The index-th type listed by an allowed-type-list filter (< 0). False at the list's
    // end (its 0 terminator) or when the list does not fit.
    bool SpecType(int64_t filter, unsigned index, LsdaType& type) const;

private:
    bool ReadEncoded(uint64_t& offset, uint8_t encoding, LsdaType& value) const;
    bool TypeEntry(uint64_t index, LsdaType& type) const;

    ByteView bytes_;
    uint64_t address_ = 0;
    LsdaBases bases_;
    uint64_t landingPadBase_ = 0;
    uint8_t typeEncoding_ = 0xFF;
    uint64_t typeBase_ = 0; // offset just past the type table (entries lie before it)
    uint8_t siteEncoding_ = 0;
    uint64_t sitesBegin_ = 0;
    uint64_t sitesEnd_ = 0; // also where the action table begins
};

// Pointer encodings (DWARF exception-header encodings).
namespace eh_pe {
constexpr uint8_t Absolute = 0x00, Uleb128 = 0x01, Udata2 = 0x02, Udata4 = 0x03, Udata8 = 0x04;
constexpr uint8_t Sleb128 = 0x09, Sdata2 = 0x0A, Sdata4 = 0x0B, Sdata8 = 0x0C;
constexpr uint8_t PcRel = 0x10, TextRel = 0x20, DataRel = 0x30, FuncRel = 0x40, Aligned = 0x50;
constexpr uint8_t Indirect = 0x80, Omit = 0xFF;
} // namespace eh_pe

} // namespace scryer
