// The exception-table reader over hand-made tables: header encodings, the call-site search, action
// chains, type entries in every pointer encoding, allowed-type lists, and damaged
// tables that must be refused without reading outside their bytes.
#include "crash_report/capture/LsdaTable.h"

#include "tests/crash_report/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace scryer;

namespace {

constexpr uint64_t kTableAddress = 0x1000;
constexpr uint64_t kFunction = 0x400000;

LsdaBases Bases(unsigned pointerSize = 4)
{
    LsdaBases bases;
    bases.Function = kFunction;
    bases.Text = 0x10000;
    bases.Data = 0x20000;
    bases.PointerSize = pointerSize;
    return bases;
}

ByteView View(const std::vector<uint8_t>& bytes) { return ByteView(std::span<const uint8_t>(bytes)); }

// A table as GCC lays it out: no landing-pad base, 4-byte absolute types, ULEB128 call sites.
//   site 0x10+8 -> pad 0x40, actions {catch type 2 (catch-all), catch type 1}
//   site 0x20+4 -> no pad;  site 0x30+6 -> pad 0x50, cleanups only
//   site 0x38+2 -> pad 0x60, allowed-type list naming type 1
std::vector<uint8_t> TypicalTable()
{
    ByteWriter w;
    w.U8(0xFF).U8(0x00).U8(32);      // landing-pad base omitted; types absptr; type table ends at 3 + 32
    w.U8(0x01).U8(16);               // call sites ULEB128, 16 bytes
    w.Raw({0x10, 0x08, 0x40, 0x01}); // action 1 -> record at 0
    w.Raw({0x20, 0x04, 0x00, 0x00});
    w.Raw({0x30, 0x06, 0x50, 0x00});
    w.Raw({0x38, 0x02, 0x60, 0x05}); // action 5 -> record at 4
    w.Raw({0x02, 0x01});             // filter 2, next record one byte past the displacement
    w.Raw({0x01, 0x00});             // filter 1, end
    w.Raw({0x7F, 0x00});             // filter -1, end
    w.U32(0);                        // type 2: catch-all
    w.U32(0x00AABBCC);               // type 1
    w.Raw({0x01, 0x00});             // allowed-type list at the type table's end: type 1
    return w.bytes;
}

TEST(LsdaTable, FindsTheCallSiteOfAnAddressInASortedTable)
{
    const std::vector<uint8_t> bytes = TypicalTable();
    LsdaTable table;
    ASSERT_TRUE(table.Open(View(bytes), kTableAddress, Bases()));
    struct Case {
        uint64_t offset;
        LsdaSite expected;
        uint64_t start, landingPad, action;
    };
    const Case cases[] = {
        {0x0F, LsdaSite::NotFound, 0, 0, 0}, // before the first site
        {0x10, LsdaSite::LandingPad, 0x10, 0x40, 1},
        {0x17, LsdaSite::LandingPad, 0x10, 0x40, 1}, // last byte of the site
        {0x18, LsdaSite::NotFound, 0, 0, 0},         // the gap after it
        {0x22, LsdaSite::NoHandler, 0x20, 0, 0},
        {0x35, LsdaSite::LandingPad, 0x30, 0x50, 0},
        {0x39, LsdaSite::LandingPad, 0x38, 0x60, 5},
        {0x3A, LsdaSite::NotFound, 0, 0, 0}, // past the last site
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        LsdaCallSite site;
        ASSERT_EQ(table.Find(kFunction + c.offset, site), c.expected);
        if (c.expected == LsdaSite::NotFound)
            continue;
        EXPECT_EQ(site.Start, kFunction + c.start);
        EXPECT_EQ(site.LandingPad, c.landingPad ? kFunction + c.landingPad : 0);
        EXPECT_EQ(site.Action, c.action);
    }
}

TEST(LsdaTable, FollowsActionChainsToTheirTypesAndAllowedTypeLists)
{
    const std::vector<uint8_t> bytes = TypicalTable();
    LsdaTable table;
    ASSERT_TRUE(table.Open(View(bytes), kTableAddress, Bases()));
    auto filtersAt = [&](uint64_t offset) {
        LsdaCallSite site;
        table.Find(kFunction + offset, site);
        std::vector<int64_t> filters;
        auto cursor = table.Actions(site);
        for (int64_t filter; cursor.Next(filter);)
            filters.push_back(filter);
        return filters;
    };
    EXPECT_EQ(filtersAt(0x10), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(filtersAt(0x30), std::vector<int64_t>{}); // cleanups only: no records
    EXPECT_EQ(filtersAt(0x22), std::vector<int64_t>{}); // no landing pad
    EXPECT_EQ(filtersAt(0x38), std::vector<int64_t>{-1});

    LsdaType type;
    ASSERT_TRUE(table.CatchType(2, type));
    EXPECT_EQ(type.Address, 0u); // catch(...)
    ASSERT_TRUE(table.CatchType(1, type));
    EXPECT_EQ(type.Address, 0xAABBCCu);
    EXPECT_FALSE(type.Indirect);
    EXPECT_FALSE(table.CatchType(0, type));
    EXPECT_FALSE(table.CatchType(9, type)); // would lie before the table's first byte
    EXPECT_FALSE(table.CatchType(INT64_MAX, type));

    ASSERT_TRUE(table.SpecType(-1, 0, type));
    EXPECT_EQ(type.Address, 0xAABBCCu);
    EXPECT_FALSE(table.SpecType(-1, 1, type));   // the list's terminator
    EXPECT_FALSE(table.SpecType(-100, 0, type)); // past the bytes
    EXPECT_FALSE(table.SpecType(INT64_MIN, 0, type));
}

TEST(LsdaTable, LandingPadBaseAndFixedSizeCallSites)
{
    ByteWriter w;
    w.U8(0x03).U32(0x500000);                             // landing-pad base, udata4
    w.U8(0xFF);                                           // no type table
    w.U8(0x03).U8(16);                                    // call sites udata4
    w.U32(0x100).U32(0x20).U32(0x8).U8(0).Raw({0, 0, 0}); // action ULEB 0 followed by the next site's start
    LsdaTable table;
    // The ULEB128 action takes one byte, so a second site would begin in the last three bytes and
    // run past the table's end.
    ASSERT_TRUE(table.Open(View(w.bytes), kTableAddress, Bases()));
    LsdaCallSite site;
    ASSERT_EQ(table.Find(kFunction + 0x110, site), LsdaSite::LandingPad);
    EXPECT_EQ(site.LandingPad, 0x500008u);
    EXPECT_EQ(site.Action, 0u);
    EXPECT_EQ(table.Find(kFunction + 0x200, site), LsdaSite::Malformed);
    LsdaType type;
    EXPECT_FALSE(table.CatchType(1, type));
}

// A table with one call site whose single action catches type 1, written in `encoding`.
std::vector<uint8_t> OneTypeTable(uint8_t encoding, std::vector<uint8_t> entry)
{
    ByteWriter w;
    w.U8(0xFF).U8(encoding).U8(uint8_t(8 + entry.size()));
    w.U8(0x01).U8(4).Raw({0x00, 0x10, 0x01, 0x01});
    w.Raw({0x01, 0x00});
    w.Raw(entry);
    return w.bytes;
}
constexpr uint64_t kEntryAddress = kTableAddress + 11; // where OneTypeTable's entry begins

TEST(LsdaTable, DecodesTypeEntriesInEveryPointerEncoding)
{
    struct Case {
        const char* name;
        uint8_t encoding;
        std::vector<uint8_t> entry;
        unsigned pointerSize;
        bool readable;
        uint64_t address;
        bool indirect;
    };
    const Case cases[] = {
        {"absptr 4", 0x00, {0x78, 0x56, 0x34, 0x12}, 4, true, 0x12345678, false},
        {"absptr 8", 0x00, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 8, true, 0x1122334455667788, false},
        {"udata2", 0x02, {0xFE, 0xFF}, 4, true, 0xFFFE, false},
        {"sdata2 sign-extends", 0x0A, {0xFE, 0xFF}, 8, true, 0xFFFFFFFFFFFFFFFE, false},
        {"udata4", 0x03, {0x00, 0x00, 0x00, 0x80}, 8, true, 0x80000000, false},
        {"sdata4 pc-relative", 0x1B, {0xF0, 0xFF, 0xFF, 0xFF}, 8, true, kEntryAddress - 16, false},
        {"indirect pc-relative (PIC)", 0x9B, {0x20, 0x00, 0x00, 0x00}, 8, true, kEntryAddress + 32, true},
        {"zero stays the catch-all", 0x9B, {0, 0, 0, 0}, 8, true, 0, false},
        {"text-relative", 0x23, {0x10, 0, 0, 0}, 4, true, 0x10010, false},
        {"data-relative", 0x33, {0x10, 0, 0, 0}, 4, true, 0x20010, false},
        {"function-relative", 0x43, {0x10, 0, 0, 0}, 4, true, kFunction + 0x10, false},
        {"32-bit addresses wrap", 0x13, {0xFF, 0xFF, 0xFF, 0xFF}, 4, true, kEntryAddress - 1, false},
        {"udata8", 0x04, {1, 0, 0, 0, 0, 0, 0, 1}, 8, true, 0x0100000000000001, false},
        {"ULEB128 has no fixed size", 0x01, {0x05}, 4, false, 0, false},
        {"unknown format", 0x07, {0, 0, 0, 0}, 4, false, 0, false},
        {"unknown application", 0x63, {1, 0, 0, 0}, 4, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = OneTypeTable(c.encoding, c.entry);
        LsdaTable table;
        ASSERT_TRUE(table.Open(View(bytes), kTableAddress, Bases(c.pointerSize)));
        LsdaType type;
        ASSERT_EQ(table.CatchType(1, type), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(type.Address, c.address);
        EXPECT_EQ(type.Indirect, c.indirect);
    }
}

TEST(LsdaTable, AlignedEntriesAreReadAtTheNextPointerBoundary)
{
    // The entry lies at offset 12 (address 0x100C), a 4-byte boundary: the padding byte before it
    // is skipped, not read as part of it.
    const std::vector<uint8_t> bytes = OneTypeTable(0x50, {0xEE, 0x44, 0x33, 0x22, 0x11});
    LsdaTable table;
    ASSERT_TRUE(table.Open(View(bytes), kTableAddress, Bases(4)));
    LsdaType type;
    ASSERT_TRUE(table.CatchType(1, type));
    EXPECT_EQ(type.Address, 0x11223344u);
}

TEST(LsdaTable, RefusesDamagedTablesWithoutReadingOutside)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned pointerSize;
    };
    const Case refused[] = {
        {"empty", {}, 4},
        {"header cut after the type encoding", {0xFF, 0x00}, 4},
        {"type table past the end", {0xFF, 0x00, 0x40, 0x01, 0x00}, 4},
        {"call-site table past the end", {0xFF, 0xFF, 0x01, 0x08, 0x00}, 4},
        {"no call-site encoding", {0xFF, 0xFF, 0xFF, 0x00}, 4},
        {"endless ULEB128", {0xFF, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 4},
        {"indirect landing-pad base", {0x83, 0x00, 0x10, 0x00, 0x00, 0xFF, 0x01, 0x00}, 4},
        {"pointer size 3", {0xFF, 0xFF, 0x01, 0x00}, 3},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        LsdaTable table;
        EXPECT_FALSE(table.Open(View(c.bytes), kTableAddress, Bases(c.pointerSize)));
    }

    // A call-site entry that runs past the call-site table (but not past the bytes).
    const std::vector<uint8_t> cut = {0xFF, 0xFF, 0x01, 0x03, 0x00, 0x10, 0x01, 0x01, 0x00};
    LsdaTable table;
    ASSERT_TRUE(table.Open(View(cut), kTableAddress, Bases()));
    LsdaCallSite site;
    EXPECT_EQ(table.Find(kFunction + 4, site), LsdaSite::Malformed);
    // An unknown call-site encoding.
    const std::vector<uint8_t> unknown = {0xFF, 0xFF, 0x07, 0x04, 0x00, 0x10, 0x01, 0x01};
    ASSERT_TRUE(table.Open(View(unknown), kTableAddress, Bases()));
    EXPECT_EQ(table.Find(kFunction + 4, site), LsdaSite::Malformed);
}

TEST(LsdaTable, ALoopingActionChainEnds)
{
    ByteWriter w;
    w.U8(0xFF).U8(0xFF).U8(0x01).U8(4).Raw({0x00, 0x10, 0x01, 0x01});
    w.Raw({0x00, 0x7F}); // a cleanup whose next record is itself
    w.Zeros(6);
    LsdaTable table;
    ASSERT_TRUE(table.Open(View(w.bytes), kTableAddress, Bases()));
    LsdaCallSite site;
    ASSERT_EQ(table.Find(kFunction + 1, site), LsdaSite::LandingPad);
    auto cursor = table.Actions(site);
    int records = 0;
    for (int64_t filter; cursor.Next(filter) && records < 1000;)
        ++records;
    EXPECT_GT(records, 0);
    EXPECT_LE(records, 5); // at most one per two bytes of the action table
}

} // namespace
