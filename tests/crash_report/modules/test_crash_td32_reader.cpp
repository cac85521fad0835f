// The TD32 reader over a hand-built image of its subsections: lookups, name clean-up, rejected data.
#include "tests/crash_report/FormatFixtures.h"

#include "crash_report/modules/debuginfo/TSLTD32InfoScanner.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

TEST(CrashTd32Reader, FixtureAnswersInsideTheProcedure)
{
    const auto data = fixtures::Td32();
    TSLTD32InfoScanner scanner(data);
    ASSERT_TRUE(scanner.Parse()) << scanner.ParseError();
    EXPECT_EQ(scanner.Names(1), "Unit");
    EXPECT_EQ(scanner.Modules().Count(), 1u);
    EXPECT_EQ(scanner.Symbols().Count(), 1u);
    uint32_t procOffset = 0, lineOffset = 0;
    EXPECT_EQ(scanner.UnitAt(0x112), "Unit");
    EXPECT_EQ(scanner.ProcedureAt(0x112, procOffset), "TFoo.Bar");
    EXPECT_EQ(procOffset, 0x12u);
    EXPECT_EQ(scanner.LineAt(0x112, lineOffset), 7);
    EXPECT_EQ(lineOffset, 2u);
    EXPECT_EQ(scanner.LineAt(0x110, lineOffset), 7);
    EXPECT_EQ(scanner.LineAt(0x100, lineOffset), 5);
    EXPECT_EQ(scanner.SourceFileAt(0x112), "Unit");
    // The last line reaches the end of the source module's range; beyond it nothing is found.
    EXPECT_EQ(scanner.LineAt(0x120, lineOffset), 9);
    EXPECT_EQ(lineOffset, 0u);
    EXPECT_EQ(scanner.LineAt(0x13F, lineOffset), 9);
    EXPECT_EQ(lineOffset, 0x1Fu);
    EXPECT_EQ(scanner.LineAt(0x140, lineOffset), 0);
    EXPECT_EQ(scanner.ProcedureAt(0x140, procOffset), "");
}

TEST(CrashTd32Reader, UnitEndIsInclusiveAndSourceRangeEndExclusive)
{
    const auto data = fixtures::Td32();
    TSLTD32InfoScanner scanner(data);
    ASSERT_TRUE(scanner.Parse());
    EXPECT_EQ(scanner.UnitAt(0x180), "Unit");
    EXPECT_EQ(scanner.UnitAt(0x181), "");
    EXPECT_EQ(scanner.UnitAt(0xFF), "");
    EXPECT_EQ(scanner.SourceFileAt(0x13F), "Unit");
    EXPECT_EQ(scanner.SourceFileAt(0x140), "");
}

TEST(CrashTd32Reader, ProcedureNameCleanUp)
{
    const struct {
        const char* name;
        const char* unit;
        const char* clean;
    } cases[] = {
        {"@Unit@TFoo@Bar$qqrv", "Unit", "TFoo.Bar"},
        {"@unit@TFoo@Bar$qqrv", "UNIT", "TFoo.Bar"}, // the unit compares in lower case
        {"@Unit@TFoo@$bctr$qqrv", "Unit", "TFoo"},   // "$" after "@": cut from the "@"
        {"@Unit@TFoo@@Op$qqrv", "Unit", "TFoo.@Op"}, // ".." becomes ".@"
        {"@Other@Proc$qv", "Unit", "Other.Proc"},
        {"Plain", "Unit", "Plain"},
        {"@Unit", "Unit", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanProcedureName(c.name, c.unit), c.clean) << c.name;
}

TEST(CrashTd32Reader, RejectedData)
{
    fixtures::Td32Options sixteen;
    sixteen.entrySize = 16;
    const auto bad = fixtures::Td32(sixteen);
    TSLTD32InfoScanner badEntries(bad);
    EXPECT_FALSE(badEntries.Parse());
    EXPECT_EQ(badEntries.ParseError(), "Assertion failure");
    EXPECT_FALSE(badEntries.ValidFormat());

    fixtures::Td32Options loop;
    loop.loopDirectory = true;
    const auto looping = fixtures::Td32(loop);
    TSLTD32InfoScanner loops(looping);
    EXPECT_FALSE(loops.Parse());

    auto far = fixtures::Td32();
    ByteWriter w{far};
    w.PutU32(far.size() - 4, uint32_t(far.size()) + 1); // the distance reaches before the data
    EXPECT_FALSE(TSLTD32InfoParser::IsValidData(w.bytes));

    auto wrongTrailer = fixtures::Td32();
    wrongTrailer[wrongTrailer.size() - 5] = 'C';
    EXPECT_FALSE(TSLTD32InfoParser::IsValidData(wrongTrailer));
    EXPECT_FALSE(TSLTD32InfoParser::IsValidData(std::vector<uint8_t>{'F', 'B', '0', '9', 8, 0, 0, 0}));

    // Data before the start signature: offsets count from the computed start.
    std::vector<uint8_t> prefixed(32, 0xCC);
    const auto td32 = fixtures::Td32();
    prefixed.insert(prefixed.end(), td32.begin(), td32.end());
    size_t start = 0;
    ASSERT_TRUE(TSLTD32InfoParser::IsValidData(prefixed, &start));
    EXPECT_EQ(start, 32u);
    TSLTD32InfoScanner shifted(prefixed);
    ASSERT_TRUE(shifted.Parse());
    uint32_t offset = 0;
    EXPECT_EQ(shifted.ProcedureAt(0x112, offset), "TFoo.Bar");

    // A FB0A start is accepted too.
    auto fb0a = fixtures::Td32();
    fb0a[3] = 'A';
    EXPECT_TRUE(TSLTD32InfoParser::IsValidData(fb0a));
}

TEST(CrashTd32Reader, TruncatedSubsectionsFailTheParse)
{
    const auto whole = fixtures::Td32();
    // Every subsection entry points at whole's bytes; cutting a size field short in turn must fail
    // cleanly or parse, never read past the data.
    for (size_t cut = 8; cut + 8 < whole.size(); cut += 7) {
        auto data = whole;
        data[cut] ^= 0xFF;
        TSLTD32InfoScanner scanner(data);
        if (scanner.Parse()) {
            uint32_t offset = 0;
            scanner.ProcedureAt(0x112, offset);
            scanner.LineAt(0x112, offset);
        }
    }
}

} // namespace
} // namespace scryer
