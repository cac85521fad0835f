// The binary JDBG reader over hand-built data: lookups, packed and masked names, varints, checksum.
#include "tests/crash_report/FormatFixtures.h"

#include "crash_report/modules/debuginfo/TSLBinDebugScanner.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

using fixtures::Jdbg;
using fixtures::JdbgTables;
using fixtures::kTableEnd;

TEST(CrashJdbgReader, FixtureAnswersAtCodeOffsetSix)
{
    const auto data = fixtures::MainJdbg();
    for (bool cached : {true, false}) {
        const TSLBinDebugScanner scanner(data, cached);
        ASSERT_TRUE(scanner.ValidFormat());
        uint32_t procOffset = 0, lineOffset = 0;
        EXPECT_EQ(scanner.UnitAt(6), "Main");
        EXPECT_EQ(scanner.ProcedureAt(6, procOffset), "TMain.Run");
        EXPECT_EQ(procOffset, 6u);
        EXPECT_EQ(scanner.LineAt(6, lineOffset), 12);
        EXPECT_EQ(lineOffset, 1u);
        EXPECT_EQ(scanner.LineAt(0, lineOffset), 10);
        EXPECT_EQ(scanner.SourceFileAt(6), "main.cpp");
    }
}

TEST(CrashJdbgReader, PackedAndMaskedNames)
{
    // "Ab" = codes 11, 38, 0 = bytes 8B 09 00, as the format's worked example gives it.
    EXPECT_EQ(fixtures::Packed("Ab"), (std::vector<uint8_t>{0x8B, 0x09, 0x00}));
    JdbgTables t;
    t.units = t.sources = t.procedures = t.lines = kTableEnd;
    t.names = {0x8B, 0x09, 0x00,       // 1: "Ab"
               0x02, 0x8B, 0x09, 0x00, // 4: "@Ab"
               0x01, 0xE7, 0xAA, 0x00, // 8: masked "M" and a kept 0xAA
               0xC0, 0x00, 0x00,       // 12: first code 0: empty
               0x01, 0xC1};            // 15: masked text running into the area end
    const auto data = Jdbg(t, true);
    const TSLBinDebugScanner scanner(data, true);
    ASSERT_TRUE(scanner.ValidFormat());
    EXPECT_EQ(scanner.NameAt(1), "Ab");
    EXPECT_EQ(scanner.NameAt(4), "@Ab");
    EXPECT_EQ(scanner.NameAt(8), "M\xAA");
    EXPECT_EQ(scanner.NameAt(12), "");
    EXPECT_EQ(scanner.NameAt(0), "");
    EXPECT_EQ(scanner.NameAt(100000), "");
    EXPECT_EQ(scanner.NameAt(0xFFFFFFFF), "");
    EXPECT_EQ(scanner.NameAt(15).substr(0, 1), "k"); // 0xC1 ^ 0xAA, then the padding ends it
}

TEST(CrashJdbgReader, PackedNamesStopAt255Characters)
{
    JdbgTables t;
    t.units = t.sources = t.procedures = t.lines = kTableEnd;
    t.names.assign(300, 0xFF); // codes of 63 ("_") with no end
    const auto data = Jdbg(t, false);
    const TSLBinDebugScanner scanner(data, true);
    EXPECT_EQ(scanner.NameAt(1), std::string(255, '_'));
}

TEST(CrashJdbgReader, VarintsAndTheirEndMarker)
{
    EXPECT_EQ(fixtures::Varint(300), (std::vector<uint8_t>{0xAC, 0x02}));
    EXPECT_EQ(fixtures::Varint(0x7FFFFFFF), kTableEnd);
    JdbgTables t;
    t.units = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    t.sources = kTableEnd;
    t.procedures = kTableEnd;
    // Line 300 at 0, then 7 bytes on and three lines back (a delta of 2^32 - 3), then the end.
    t.lines = {0x00, 0xAC, 0x02, 0x07, 0xFD, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    t.names = fixtures::Packed("U");
    const auto data = Jdbg(t, true);
    const TSLBinDebugScanner scanner(data, true);
    uint32_t offset = 0;
    EXPECT_EQ(scanner.LineAt(3, offset), 300);
    EXPECT_EQ(scanner.LineAt(9, offset), 297);
    EXPECT_EQ(offset, 2u);
    EXPECT_EQ(scanner.ProcedureAt(3, offset), "");
}

TEST(CrashJdbgReader, LookupsBelowTheUnitFindNothing)
{
    JdbgTables t;
    t.units = {0x10, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}; // the unit starts at 0x10
    t.sources = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    t.procedures = {0x08, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    t.lines = {0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};
    t.names = fixtures::Packed("U");
    const auto data = Jdbg(t, true);
    const TSLBinDebugScanner scanner(data, true);
    uint32_t offset = 0;
    EXPECT_EQ(scanner.UnitAt(0x0F), "");
    EXPECT_EQ(scanner.UnitAt(0x12), "U");
    EXPECT_EQ(scanner.SourceFileAt(0x12), ""); // its entry lies below the unit start
    EXPECT_EQ(scanner.ProcedureAt(0x12, offset), "");
    EXPECT_EQ(scanner.LineAt(0x12, offset), 0);
}

// Tables whose addresses step back (hostile or damaged data): the decoded tables answer every
// offset with the last entry in table order at or below it, as walking the tables does.
TEST(CrashJdbgReader, DisorderedTablesAnswerAsTheWalkDoes)
{
    auto pairs = [](std::initializer_list<std::pair<uint32_t, uint32_t>> deltas) {
        std::vector<uint8_t> out;
        for (const auto& [address, second] : deltas) {
            for (uint8_t b : fixtures::Varint(address))
                out.push_back(b);
            for (uint8_t b : fixtures::Varint(second))
                out.push_back(b);
        }
        out.insert(out.end(), kTableEnd.begin(), kTableEnd.end());
        return out;
    };
    const uint32_t back = 0xFFFFFFF0; // 16 back, modulo 2^32
    JdbgTables t;
    t.units = pairs({{0x00, 1}, {0x40, 0}, {back, 0}, {0x30, 0}});
    t.sources = pairs({{0x08, 1}, {back, 0}, {0x28, 0}});
    t.procedures = {0x04, 0x01, 0x00, 0x20, 0x00, 0x00, 0x70, 0x00, 0x00, 0x10, 0x00, 0x00};
    t.procedures.insert(t.procedures.end(), kTableEnd.begin(), kTableEnd.end());
    t.lines = pairs({{0x00, 10}, {0x10, 1}, {back, 5}, {0x08, 1}, {0x40, back}, {back, 2}, {0x02, 3}});
    t.names = fixtures::Packed("U");
    const auto data = Jdbg(t, true);
    const TSLBinDebugScanner cached(data, true), walked(data, false);
    for (uint32_t offset = 0; offset < 0x90; ++offset) {
        SCOPED_TRACE(offset);
        uint32_t a = 0, b = 0;
        EXPECT_EQ(cached.UnitAt(offset), walked.UnitAt(offset));
        EXPECT_EQ(cached.SourceFileAt(offset), walked.SourceFileAt(offset));
        EXPECT_EQ(cached.ProcedureAt(offset, a), walked.ProcedureAt(offset, b));
        EXPECT_EQ(a, b);
        EXPECT_EQ(cached.LineAt(offset, a), walked.LineAt(offset, b));
        EXPECT_EQ(a, b);
    }
    // At 0x50 the line entry at 0x3A comes last in the table, though the one at 0x48 lies nearer.
    uint32_t offset = 0;
    EXPECT_EQ(cached.LineAt(0x50, offset), 6);
    EXPECT_EQ(offset, 0x16u);
}

TEST(CrashJdbgReader, ChecksumLengthSignatureAndVersion)
{
    const auto good = fixtures::MainJdbg(true);
    EXPECT_TRUE(TSLBinDebugScanner::IsValidData(good));

    auto flipped = good;
    flipped[40] ^= 0x01;
    EXPECT_FALSE(TSLBinDebugScanner::IsValidData(flipped));

    auto unchecked = fixtures::MainJdbg(false);
    unchecked[40] ^= 0x01;
    EXPECT_TRUE(TSLBinDebugScanner::IsValidData(unchecked)); // checksum-present 0 skips the test

    // Length: at least 35 bytes and a multiple of 4, so 36 passes while 35 and 37 do not.
    for (size_t length : {35, 36, 37, 38, 40}) {
        std::vector<uint8_t> cut(unchecked.begin(), unchecked.begin() + length);
        EXPECT_EQ(TSLBinDebugScanner::IsValidData(cut), length % 4 == 0) << length;
    }
    std::vector<uint8_t> shortData(32, 0);
    EXPECT_FALSE(TSLBinDebugScanner::IsValidData(shortData));

    auto badVersion = unchecked;
    badVersion[4] = 2;
    EXPECT_FALSE(TSLBinDebugScanner::IsValidData(badVersion));
    auto badSignature = unchecked;
    badSignature[0] = 'X';
    EXPECT_FALSE(TSLBinDebugScanner::IsValidData(badSignature));
    const TSLBinDebugScanner rejected(badSignature, true);
    uint32_t offset = 0;
    EXPECT_EQ(rejected.UnitAt(6), "");
    EXPECT_EQ(rejected.LineAt(6, offset), 0);
}

TEST(CrashJdbgReader, TableOffsetsOutsideTheDataFindNothing)
{
    auto data = fixtures::MainJdbg(false);
    ByteWriter w{data};
    w.PutU32(5, 0xFFFFFFF0);  // units
    w.PutU32(21, 0xFFFFFFF0); // name area
    const TSLBinDebugScanner scanner(w.bytes, true);
    ASSERT_TRUE(scanner.ValidFormat());
    EXPECT_EQ(scanner.UnitAt(6), "");
    EXPECT_EQ(scanner.NameAt(1), "");
}

} // namespace
} // namespace scryer
