// The text map reader over hand-written maps: headers in order, segment 1 only, rejected line pairs,
// "(text)" names and hostile numbers.
#include "tests/crash_report/FormatFixtures.h"

#include "crash_report/modules/debuginfo/TSLMapScanner.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

TEST(CrashMapReader, FixtureAnswersUnitProcedureLineAndSource)
{
    const TSLMapScanner map(fixtures::kMap);
    uint32_t procOffset = 0, lineOffset = 0;
    EXPECT_EQ(map.UnitAt(0x7D5), "t1");
    EXPECT_EQ(map.ProcedureAt(0x7D5, procOffset), "t1.leaf");
    EXPECT_EQ(procOffset, 5u);
    EXPECT_EQ(map.LineAt(0x7D5, lineOffset), 21);
    EXPECT_EQ(lineOffset, 1u);
    EXPECT_EQ(map.LineAt(0x7D5 - procOffset, lineOffset), 20); // lines from the procedure's start: 1
    EXPECT_EQ(map.SourceFileAt(0x7D5), "t1.cpp");
    // Source files are looked up by address: 0x905 falls in the line section for t2.cpp.
    EXPECT_EQ(map.SourceFileAt(0x905), "t2.cpp");
    EXPECT_EQ(map.SegmentCount(), 1u); // the segment 2 line is left out
    EXPECT_EQ(map.TopValidAddress(), 0x960u);
}

// Unit lookup covers 0x5B0 through 0x960 inclusive, and one byte outside either end gives an empty
// name.
TEST(CrashMapReader, TopValidAddressIsTheLastOffsetWithAUnit)
{
    const TSLMapScanner map(fixtures::kMap);
    EXPECT_EQ(map.UnitAt(0x5B0), "t1");
    EXPECT_EQ(map.UnitAt(0x960), "t1");
    EXPECT_EQ(map.UnitAt(0x961), "");
    EXPECT_EQ(map.UnitAt(0x5AF), "");
}

// A line pair is kept only if it is in segment 1 and above the previous kept offset; the order
// flag is raised once and names the unit t1.
TEST(CrashMapReader, RejectedLinePairsAreCountedAndTheOrderFlagSetOnce)
{
    const TSLMapScanner map(fixtures::kMap);
    // Dropped: 22 in segment 2, 3 below 0x7D8's predecessor, 31 below 0x900.
    EXPECT_EQ(map.LineErrors(), 3u);
    EXPECT_EQ(map.LineCount(), 6u);
    EXPECT_TRUE(map.LineOrderError());
    EXPECT_EQ(map.LineOrderUnit(), "t1");
    uint32_t offset = 0;
    EXPECT_EQ(map.LineAt(0x7D8, offset), 21);
    EXPECT_EQ(map.LineAt(0x5C0, offset), 9);
    EXPECT_EQ(map.LineAt(0x8F0, offset), 21);
    EXPECT_EQ(map.LineAt(0x910, offset), 32);
    EXPECT_EQ(map.LineAt(0x5AF, offset), 0);
}

TEST(CrashMapReader, FirstPairIsTakenEvenAtOffsetZeroButLaterOnesAreNot)
{
    const std::string text = "Start Length Name Class\nDetailed map of segments\n"
                             " 0001:00000000 00000100 C=CODE M=u\n"
                             "Address Publics by Name\nAddress Publics by Value\n"
                             "Line numbers for u(u.cpp)\n 1 0001:00000000 2 0001:00000000 3 0001:00000200\n"
                             " 4 0001:00000010\n";
    const TSLMapScanner map(text);
    uint32_t offset = 0;
    EXPECT_EQ(map.LineAt(0, offset), 1);
    EXPECT_EQ(map.LineAt(0x10, offset), 4);
    EXPECT_EQ(map.LineErrors(), 2u); // offset 0 again, and 0x200 above the top
    EXPECT_EQ(map.SourceFileAt(0), "u.cpp");
}

// A name that starts with "(" gives the text up to ")" or to its end; any other name is cut at its
// first "(" or space.
TEST(CrashMapReader, NamesInParenthesesGiveTheirInnerText)
{
    const TSLMapScanner map(fixtures::kMap);
    uint32_t offset = 0;
    EXPECT_EQ(map.ProcedureAt(0x5B2, offset), "t1 start");
    EXPECT_EQ(map.ProcedureAt(0x7D0, offset), "t1.leaf"); // "t1.leaf(int)" ends at "("

    const struct {
        const char* raw;
        const char* cut;
    } cases[] = {{"(inner text) more", "inner text"},
                 {"(unclosed", "unclosed"},
                 {"name(args) x", "name"},
                 {"name rest", "name"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CutMapName(c.raw), c.cut) << c.raw;
}

// The headers are matched in order, so after "Publics by Name" is renamed the segment map read
// before it survives, but procedures, lines and source files all come back empty.
TEST(CrashMapReader, AMissingHeaderLosesTheSectionsAfterIt)
{
    std::string text = fixtures::kMap;
    text.replace(text.find("Publics by Name"), 15, "Publics by Nomen");
    const TSLMapScanner map(text);
    uint32_t offset = 0;
    EXPECT_EQ(map.UnitAt(0x7D5), "t1"); // read before the missing header
    EXPECT_EQ(map.ProcedureAt(0x7D5, offset), "");
    EXPECT_EQ(map.LineAt(0x7D5, offset), 0);
    EXPECT_EQ(map.SourceFileAt(0x7D5), "");
}

// Each damaged map must build and answer lookups without fault; only ProcedureAt is checked, since
// none of these maps lists a procedure.
TEST(CrashMapReader, HostileTextEndsSectionsWithoutHarm)
{
    const std::string cases[] = {
        "",
        "Start Length Name Class\n 0001:000000000 00000100 a b\n", // nine hex digits
        "Start Length Name Class\nDetailed map of segments\n 0001:123456789 1 C=X M=y\n",
        "Start Length Name Class\nDetailed map of segments\n 0001", // ends inside an item
        "Start Length Name Class\nDetailed map of segments\n 1:1 1 C=",
        "Start Length Name Class\nDetailed map of segments\nAddress Publics by Name\nAddress Publics by Value\n"
        "Line numbers for (\n 99999999999 0001:0\n",
        "Start Length Name Class\nDetailed map of segments\nAddress Publics by Name\nAddress Publics by Value\n"
        "Line numbers for u(f\n 1 0001:",
    };
    for (const std::string& text : cases) {
        const TSLMapScanner map(text);
        uint32_t offset = 0;
        EXPECT_EQ(map.ProcedureAt(0, offset), "") << text;
        // The results of LineAt and UnitAt are not checked: these calls only have to return.
        map.LineAt(0, offset);
        map.UnitAt(1);
    }
    // A nine-digit offset line placed before a well-formed one does not stop the well-formed line
    // from giving unit z at offset 0.
    const TSLMapScanner nine("Start Length Name Class\nDetailed map of segments\n 0001:000000000 10 C=X M=y\n"
                             " 0001:00000000 10 C=X M=z\n");
    EXPECT_EQ(nine.UnitAt(0), "z");
}

} // namespace
} // namespace scryer
