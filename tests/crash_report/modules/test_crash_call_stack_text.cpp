// The call-stack table a module writes into its logs, and the call-stack text handed to the library.
#include "crash_report/modules/FormatCallStackRows.h"
#include "crash_report/modules/ParseCallStackText.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <gtest/gtest.h>

#include <limits>

namespace scryer {
namespace {

// The six default column captions in column order. The first test shows that a default options
// object yields exactly these, so later tests pass them without an options object.
const std::array<std::string, 6> kCaptions = {"Address", "Module", "Unit", "Class", "Procedure/Method", "Line"};

// Appends a new entry that the list owns and returns a raw pointer to it, valid while the list
// holds the entry. Each argument goes into the field of the same name.
StackEntry* Add(TScryerStackList& list, uint8_t kind, uint32_t address, TScryerModuleInfo* module,
                const std::string& unit, const std::string& className, const std::string& procedure, int line,
                int offset)
{
    StackEntry* e = list.Add(std::make_unique<StackEntry>());
    *e = StackEntry{};
    e->kind = kind;
    e->address = address;
    e->module = module;
    e->unit = unit;
    e->className = className;
    e->procedure = procedure;
    e->line = line;
    e->offset = offset;
    return e;
}

TEST(CrashCallStackText, CaptionsAreTheOptionsTexts)
{
    TScryerModuleOptions options;
    EXPECT_EQ(CallStackCaptions(options), kCaptions);
    // Overriding the module column's text changes caption 1 alone, so each caption comes from its
    // own option text by index.
    options.SetText(TextId::StackModuleColumn, "Modul");
    EXPECT_EQ(CallStackCaptions(options)[1], "Modul");
}

TEST(CrashCallStackText, TwoNamedFramesMakeSixLines)
{
    TScryerModuleInfo app;
    app.fileName = "C:\\Apps\\Test\\app.exe";
    TScryerStackList list;
    Add(list, 4, 0x00401A2B, &app, "Main.cpp", "TMain", "Run", 12, 3);
    Add(list, 1, 0x7C800000, nullptr, "", "", "", 0, 0); // module only: no row
    // Kind 2 with only a procedure still makes a row. Its empty names and zero line leave blank
    // cells rather than "0[0]".
    Add(list, 2, 0x00402000, &app, "", "", "Helper", 0, 0);
    // Because this line stays first, the test shows that the formatter appends to the vector
    // rather than replacing it.
    std::vector<std::string> lines = {"before"};
    FormatCallStackRows(&list, kCaptions, lines);
    // The module cell holds the file name after the last backslash, and the address is eight
    // upper-case hex digits.
    const std::vector<std::string> expected = {
        "before",
        "--------------------------------------------------------",
        "|Address |Module |Unit    |Class|Procedure/Method|Line |",
        "--------------------------------------------------------",
        "|00401A2B|app.exe|Main.cpp|TMain|Run             |12[3]|",
        "|00402000|app.exe|        |     |Helper          |     |",
        "--------------------------------------------------------",
    };
    // Each width is the longest of the caption and the cells: Module takes 7 from "app.exe" over
    // its 6-letter caption, so each rule is 49 + 7 = 56 dashes.
    EXPECT_EQ(lines, expected); // widths 8+7+8+5+16+5, plus 7 bars
}

TEST(CrashCallStackText, WidthsCountHiddenOffsetsAndLongCaptions)
{
    TScryerModuleInfo module;
    module.fileName = "C:\\m\\x.dll";
    TScryerStackList list;
    Add(list, 3, 1, &module, "U", "", "P", 0, 123); // line cell empty, "0[123]" still counts
    std::vector<std::string> lines;
    // A caption longer than every cell sets its column to 32, while one-letter captions let the U,
    // C and P columns shrink to 1.
    std::array<std::string, 6> captions = {"A", "Module name longer than any cell", "U", "C", "P", "L"};
    FormatCallStackRows(&list, captions, lines);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "|A       |Module name longer than any cell|U|C|P|L     |");
    // The empty class cell is still padded to its width of one, and the zero line gives six
    // spaces.
    EXPECT_EQ(lines[3], "|00000001|x.dll                           |U| |P|      |");
    EXPECT_EQ(lines[0], std::string(8 + 32 + 1 + 1 + 1 + 6 + 7, '-'));
}

TEST(CrashCallStackText, NothingWithoutNamedFrames)
{
    std::vector<std::string> lines;
    FormatCallStackRows(nullptr, kCaptions, lines);
    EXPECT_TRUE(lines.empty());
    TScryerStackList list;
    FormatCallStackRows(&list, kCaptions, lines);
    Add(list, 0, 1, nullptr, "", "", "", 0, 0);
    Add(list, 1, 2, nullptr, "U", "C", "P", 5, 0);
    // Kinds 0 and 1 make no row even with unit, class, procedure and line filled, so nothing is
    // written, not even rules.
    FormatCallStackRows(&list, kCaptions, lines);
    EXPECT_TRUE(lines.empty());
}

// One input line and the entry it should make, where entry false means the line is rejected. line_
// holds the expected line number because line is the input text.
struct ParseCase {
    const char* line;
    bool entry;
    uint8_t kind;
    uint32_t address;
    const char* module;
    const char* className;
    const char* procedure;
    int32_t line_, offset;
};

TEST(CrashCallStackText, ParsingTable)
{
    const std::vector<ParseCase> cases = {
        {"4198400|app.vshost.exe|Main||TMain.Run|12|3", true, 4, 4198400, "app.exe", "TMain", "Run", 12, 3},
        {"$401000|a.dll|U|C|P|0|0", true, 3, 0x401000, "a.dll", "C", "P", 0, 0},
        {"  $ff | x.vshost.vshost.dll | U | | a.b.c | 7 | x  ", true, 4, 255, "x.dll", "a.b", "c", 7, 0},
        {"1|m|u|c|p|9|2|", true, 4, 1, "m", "c", "p", 9, 2},      // a trailing "|" adds no field
        {"abc|m|u|c|p|xyz|-4", true, 3, 0, "m", "c", "p", 0, -4}, // non-numbers become 0
        {"99999999999999999999|m|u|c|p|99999999999|-99999999999", true, 4, 0xFFFFFFFFu, "m", "c", "p",
         std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
        {"1|m|u|c|p|9", false, 0, 0, "", "", "", 0, 0},     // six fields
        {"1|m|u|c|p|9|2|3", false, 0, 0, "", "", "", 0, 0}, // eight fields
        {"1|m|u|c|p|9|2||", false, 0, 0, "", "", "", 0, 0}, // eight fields: only the last empty piece is dropped
        {"", false, 0, 0, "", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TScryerStackList list;
        uint32_t address = ParseCallStackText(c.line, list);
        ASSERT_EQ(list.Count(), c.entry ? 1u : 0u);
        if (!c.entry)
            continue;
        const StackEntry& e = *list.Items(0);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.address, c.address);
        EXPECT_EQ(address, c.address);
        ASSERT_NE(e.module, nullptr);
        // The entry owns its module record, built from the module field, and module points at that
        // owned copy.
        EXPECT_EQ(e.module, e.ownedModule.get());
        EXPECT_EQ(e.module->fileName, c.module);
        EXPECT_EQ(e.className, c.className);
        EXPECT_EQ(e.procedure, c.procedure);
        EXPECT_EQ(e.line, c.line_);
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_EQ(e.stackPart, 1);
        EXPECT_EQ(e.raisingFrame, 1);
    }
}

TEST(CrashCallStackText, OnlyTheFirstLineRaisesAndLongFieldsAreCut)
{
    TScryerStackList list;
    std::string longUnit(400, 'u');
    // Lines split at \n with a trailing \r dropped. The invalid first line makes no entry yet
    // still takes the raising role, so no entry is flagged and 0 is returned.
    uint32_t address = ParseCallStackText("bad line\r\n2|m|" + longUnit + "|c|p|1|0\n3|m|u|c|p|1|0\r", list);
    EXPECT_EQ(address, 0u); // the first line made no entry
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items(0)->raisingFrame, 0);
    // A 400-character unit is cut to kMaxStackTextField characters instead of rejecting the line.
    EXPECT_EQ(list.Items(0)->unit.size(), kMaxStackTextField);
    EXPECT_EQ(list.Items(1)->address, 3u);
    TScryerStackList second;
    // With a valid first line the result is that line's address, 5, and only that entry is
    // flagged.
    EXPECT_EQ(ParseCallStackText("5|m|u|c|p|1|0\n6|m|u|c|p|1|0", second), 5u);
    EXPECT_EQ(second.Items(0)->raisingFrame, 1);
    EXPECT_EQ(second.Items(1)->raisingFrame, 0);
}

} // namespace
} // namespace scryer
