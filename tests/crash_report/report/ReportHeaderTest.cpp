// The report's header: rows numbered whatever is shown, values laid out line by line, labels
// aligned per group, and the banner.
#include "crash_report/base/LineBreaks.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportHeader.h"
#include "crash_report/report/TLogItem.h"
#include "tests/crash_report/report/ReportFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scryer;
using namespace scryer::fakes;

namespace {

// Substring test, used where only a piece of a long report is checked.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The cases cover each kind of break. A lone CR or LF becomes CRLF, and an existing CRLF is left
// alone. "\n\r" counts as two breaks. A LF at the very start is left as it is unless leadingLfToo
// is set.
TEST(LineBreaks, LoneBreaksBecomeCrLf)
{
    struct Case {
        const char* in;
        bool leadingLfToo;
        const char* out;
    } cases[] = {
        {"a\rb", false, "a\r\nb"},       {"a\nb", false, "a\r\nb"},   {"a\r\nb", false, "a\r\nb"},
        {"\nab", false, "\nab"},         {"\nab", true, "\r\nab"},    {"\r\r\n", false, "\r\n\r\n"},
        {"a\n\rb", false, "a\r\n\r\nb"}, {"end\r", false, "end\r\n"}, {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeLineBreaks(c.in, c.leadingLfToo), c.out) << c.in;
    // A final CRLF ends the last line without adding an empty one, an inner empty line is kept,
    // and an empty text gives no lines at all.
    EXPECT_EQ(SplitCrLfLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitCrLfLines("").empty());
}

// Whole groups built by TLogItem, against the text laid out by hand.
TEST(TLogItem, GroupsAreLaidOutRowByRow)
{
    struct Case {
        const char* name;
        std::function<void(TLogItem&)> build;
        std::string expected;
    } cases[] = {
        {"one-line value keeps its \": \"",
         [](TLogItem& t) {
             t.AddGroup("G");
             // A row is numbered group.row; the third argument decides whether the row is shown.
             t.AddRow("Message", "Error: disk full", true);
         },
         "G:\r\n"
         "-------------------------------\r\n"
         "  1.1 Message: Error: disk full\r\n"},
        {"lone CR, two lone LF: four lines under the value column",
         [](TLogItem& t) {
             t.AddGroup("G");
             t.AddRow("Long label", "x", true);
             // Labels are padded to the widest label of the group ("Long label", 10 characters).
             // Continuation lines start under the value, and an empty line is printed as "." so it
             // stays visible.
             t.AddRow("V", "a\rb\n\nc", true);
         },
         "G:\r\n"
         "-------------------\r\n"
         "  1.1 Long label: x\r\n"
         "  1.2 V         : a\r\n"
         "                  b\r\n"
         "                  .\r\n"
         "                  c\r\n"},
        {"multi-line value: \": \" kept apart as \":_\", closing line break dropped",
         [](TLogItem& t) {
             t.AddGroup("G");
             // In a multi-line value each ": " becomes ":_", and the value's own closing CRLF adds
             // no empty line.
             t.AddRow("M", "k: v\r\nw: z\r\n", true);
         },
         "G:\r\n"
         "-------------\r\n"
         "  1.1 M: k:_v\r\n"
         "         w:_z\r\n"},
        {"hidden rows keep their numbers; an all-hidden group goes with its title",
         [](TLogItem& t) {
             // Group and row numbers count hidden entries too. "Two" is hidden yet "Three" keeps
             // number 3, and F is its third row, 3.3.
             t.AddGroup("One");
             t.AddRow("A", "1", false);
             t.AddRow("B", "2", true);
             t.AddGroup("Two");
             t.AddRow("C", "3", false);
             t.AddGroup("Three");
             t.AddRow("D", "4", false);
             t.AddRow("E", "5", false);
             t.AddRow("F", "6", true);
         },
         "One:\r\n"
         "----------\r\n"
         "  1.2 B: 2\r\n"
         "\r\n"
         "Three:\r\n"
         "----------\r\n"
         "  3.3 F: 6\r\n"},
        {"a hidden last group leaves the empty line that separated it",
         [](TLogItem& t) {
             // The empty line written after group One stays even though nothing follows it.
             t.AddGroup("One");
             t.AddRow("A", "1", true);
             t.AddGroup("Two");
             t.AddRow("B", "2", false);
         },
         "One:\r\n"
         "----------\r\n"
         "  1.1 A: 1\r\n"
         "\r\n"},
        {"continuation lines ending in \":\" are not group titles",
         [](TLogItem& t) {
             t.AddGroup("One");
             t.AddRow("Msg", "Failed\nCause:\nx", true);
             t.AddGroup("Two");
             t.AddRow("B", "Failed\nReason:", true);
         },
         "One:\r\n"
         "-----------------\r\n"
         "  1.1 Msg: Failed\r\n"
         "           Cause:\r\n"
         "           x\r\n"
         "\r\n"
         "Two:\r\n"
         "----------------\r\n"
         "  2.1 B: Failed\r\n"
         "         Reason:\r\n"},
        {"the dash line takes the widest line, a continuation included",
         [](TLogItem& t) {
             // The dashes match the widest line: 9 columns of indent and label plus the
             // 25-character continuation give 34, more than the 20 of the title line.
             t.AddGroup("A rather long title");
             t.AddRow("K", "v\r\na much longer second line", true);
         },
         "A rather long title:\r\n"
         "----------------------------------\r\n"
         "  1.1 K: v\r\n"
         "         a much longer second line\r\n"},
        {"nothing shown gives nothing",
         [](TLogItem& t) {
             t.AddGroup("One");
             t.AddRow("A", "1", false);
         },
         ""},
    };
    for (const Case& c : cases) {
        // The constructor argument is the number before the first group, so 0 makes the first
        // group 1.
        TLogItem item(0);
        c.build(item);
        EXPECT_EQ(item.GetText(), c.expected) << c.name;
    }
}

TEST(TLogItem, FollowsTheHeadersGroupNumbersAndClears)
{
    // A base of 7 makes the first added group number 8, so items follow a header whose groups end
    // at 7.
    TLogItem item(7);
    item.AddGroup("Custom Information");
    item.AddRow("Key", "value", true);
    EXPECT_EQ(item.GetText(), "Custom Information:\r\n"
                              "----------------\r\n"
                              "  8.1 Key: value\r\n");
    // Clear drops both the text and the group count, so the next AddGroup is numbered 8 again.
    item.Clear();
    EXPECT_EQ(item.Text(), "");
    item.AddGroup("Request");
    item.AddRow("Steps", "x", true);
    EXPECT_EQ(item.GroupNumber(), 8);
    EXPECT_TRUE(Has(item.GetText(), "  8.1 Steps: x"));
}

// Which rows the options show, through the full header with the fixture's values.
TEST(ReportHeader, ShownFieldsCases)
{
    // Each bit hides one row. The cases below map 14 and 15 to rows 2.9 and 2.10, 16 to 20 to
    // group 3, and 41 to 46 to the last group.
    const uint64_t all = kAllShownFields;
    // Clears only the listed bits, so every other row stays shown.
    auto without = [&](std::initializer_list<int> bits) {
        uint64_t b = all;
        for (int bit : bits)
            b &= ~(uint64_t(1) << bit);
        return b;
    };
    struct Case {
        const char* name;
        uint64_t bits;
        bool activeControls;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"2.9 and 2.10 hidden: 2.7 and 2.8 keep their numbers",
         without({14, 15}),
         true,
         {"  2.7 ID            : 7A3F\r\n  2.8 Count         : 1\r\n\r\nUser:"},
         {"  2.9 ", "  2.10 ", "New"}},
        {"group 3 hidden: group 4 keeps its number",
         without({16, 17, 18, 19, 20}),
         true,
         {"  2.10 Note         : \r\n\r\nActive Controls:\r\n", "  4.1 Form Class   : TMainForm"},
         {"User:", "  3.1 "}},
        {"web or console program: no group 4",
         all,
         false,
         {"  3.5 Privileges: SeChangeNotify", "OFF\r\n\r\nComputer:\r\n", "  5.1 Name"},
         {"Active Controls", "  4.1 "}},
        {"bit 19 hides Privileges (row 3.5)",
         without({19}),
         true,
         {"  3.4 Company: Example Ltd\r\n\r\n"},
         {"  3.5 ", "SeChangeNotify"}},
        {"bit 20 hides Company (row 3.4)",
         without({20}),
         true,
         {"  3.5 Privileges: SeChangeNotify"},
         {"  3.4 ", "Example"}},
        {"last group hidden: two empty lines before the call stack",
         without({41, 42, 43, 44, 45, 46}),
         true,
         {"  6.5 Charset : 0\r\n\r\n\r\nCall Stack Information:"},
         {"Network"}},
        {"Privileges continue under its value column",
         all,
         true,
         {"  3.5 Privileges: SeChangeNotifyPrivilege         - ON\r\n"
          "                  SeShutdownPrivilege             - OFF\r\n"
          "                  SeTimeZonePrivilege             - OFF\r\n\r\n"},
         {" .\r\n"}},
    };
    // A fresh fixture per case, so options set by one case never leak into the next.
    for (const Case& c : cases) {
        ReportFixture f;
        f.options.shownFields.bits = c.bits;
        f.options.activeControls = c.activeControls;
        const std::string text = f.Build();
        for (const std::string& p : c.present)
            EXPECT_TRUE(Has(text, p)) << c.name << ": missing " << p;
        // Absent text is only searched before the call stack, because the tables below may hold
        // the same words.
        for (const std::string& a : c.absent)
            EXPECT_FALSE(Has(text.substr(0, text.find("Call Stack")), a)) << c.name << ": has " << a;
    }
}

// With every row hidden, only the banner and its empty line remain; the full report then adds one
// more empty line before the call stack.
TEST(ReportHeader, EverythingHiddenLeavesTheBanner)
{
    ReportFixture f;
    f.options.shownFields.bits = 0;
    EXPECT_EQ(BuildReportHeader(f.inputs.environment, f.inputs.exceptionId, f.options), "ScryerLog 6.0.14\r\n\r\n");
    const std::string text = f.Build();
    const std::string start = "ScryerLog 6.0.14\r\n\r\n\r\nCall Stack Information:\r\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // "ScryerLog " is 10 characters, so the version starts at offset 10.
    EXPECT_EQ(text.substr(10, 6), "6.0.14"); // the layout version the log reads back
}

TEST(ReportHeader, TextsComeFromTheOptions)
{
    ReportFixture f;
    // Text 44 is printed as a group title and text 51 as the label of row 2.7.
    f.options.texts[44] = "Fehler";
    f.options.texts[51] = "Kennung";
    const std::string header = BuildReportHeader(f.inputs.environment, "00FF", f.options);
    EXPECT_TRUE(Has(header, "\r\n\r\nFehler:\r\n-"));
    // "Kennung" is padded with spaces to the 14-character label width of its group.
    EXPECT_TRUE(Has(header, "  2.7 Kennung       : 00FF\r\n"));
}

// ReportOptionsOf copies the sections, stack options, shown fields and texts from the module's
// options. activeControls is the opposite of webOrConsole. A text never set falls back to its
// default, and id 158 gives an empty string. With UnitEntries alone, only kinds 3 and 4 are
// listed.
TEST(ReportOptions, TakenFromTheModulesOptions)
{
    TScryerModuleOptions module;
    module.SetReportSections(ReportSection::ModulesAndProcesses);
    module.SetStackOptions(StackOption::UnitEntries);
    ShownFieldSet shown;
    shown.bits = 0x5;
    module.SetShownFields(shown);
    module.SetText(TextId::CallStackInformation, "Aufrufe");
    for (bool webOrConsole : {false, true}) {
        const ReportOptions o = ReportOptionsOf(module, webOrConsole);
        EXPECT_EQ(o.reportSections, ReportSection::ModulesAndProcesses);
        EXPECT_EQ(o.stackOptions, StackOption::UnitEntries);
        EXPECT_EQ(o.shownFields.bits, 0x5u);
        EXPECT_EQ(o.activeControls, !webOrConsole);
        EXPECT_EQ(o.Text(TextId::CallStackInformation), "Aufrufe");
        EXPECT_EQ(o.Text(TextId::Frozen), "The application seems to be frozen.");
        EXPECT_EQ(o.Text(158), "");
        EXPECT_TRUE(o.ListsKind(3) && o.ListsKind(4));
        EXPECT_FALSE(o.ListsKind(2) || o.ListsKind(1) || o.ListsKind(0));
    }
}

} // namespace
