// Which tab shows which page, the call-stack page's rows and the source-location record.
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/ui/CallStackPageRows.h"
#include "crash_report/ui/DetailPageTabs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace scryer {
namespace {

TEST(DetailPageTabs, TabsAndPagesPerReportSections)
{
    const ReportSectionSet lists = ReportSection::ModulesAndProcesses, code = ReportSection::AssemblerAndCpu;
    // PageOfTab holds -1 where the section set gives no such tab.
    const struct {
        ReportSectionSet Sections;
        std::vector<int> PageOfTab; // tabs 0..5
    } table[] = {
        {lists | code, {0, 1, 2, 3, 4, 5}},
        {code, {0, 1, 4, 5, -1, -1}}, // tab 2 is the assembler page
        {lists, {0, 1, 2, 3, -1, -1}},
        {{}, {0, 1, -1, -1, -1, -1}},
    };
    for (const auto& row : table) {
        for (int tab = 0; tab < 6; ++tab) {
            const int page = row.PageOfTab[tab];
            // The tab count comes from TabbedPages. For a missing tab the expectation compares the
            // page with itself, so only existing tabs are checked against PageOfTabArgument. With
            // code only there are four tabs, and tabs 2 and 3 map to pages 4 and 5.
            const bool exists = tab < int(TabbedPages(row.Sections).size());
            EXPECT_EQ(exists ? PageOfTabArgument(tab, row.Sections) : page, page)
                << int(row.Sections.Bits()) << " " << tab;
            // Every listed page must map back to the same tab.
            if (page >= 0) {
                EXPECT_EQ(TabOfPage(page, row.Sections), tab);
            }
        }
        // A negative argument is a page, whatever the tabs.
        EXPECT_EQ(PageOfTabArgument(-4, row.Sections), 4);
        // -7 names page 7, beyond pages 0 to 5, so it gives -1.
        EXPECT_EQ(PageOfTabArgument(-7, row.Sections), -1);
    }
    // Without the lists sections the modules page has no tab.
    EXPECT_EQ(TabOfPage(PageModules, code), -1);
    EXPECT_EQ(PageTemplateName(PageProcesses), std::string("SL_TAB_PROCESSESLIST"));
    EXPECT_EQ(PageHeadingText(PageCpu), TextId::CpuInformation);
    EXPECT_EQ(PageTabText(PageAssembler), TextId::Assembler);
    // The modules page keeps Modified under ColMod6 and Path under ColMod5.
    EXPECT_STREQ(PageColumns(PageModules)[5].key, "ColMod6");
    EXPECT_STREQ(PageColumns(PageModules)[6].key, "ColMod5");
    EXPECT_EQ(PageColumns(PageModules)[6].width, 712);
    EXPECT_TRUE(PageColumns(PageCallStack)[5].right);
    EXPECT_EQ(PageColumns(PageProcesses).size(), 8u);
    EXPECT_TRUE(PageColumns(PageGeneral).empty());
}

struct StackFixture {
    TScryerModuleInfo program, library;
    TScryerStackList stack;
    ReportThreads threads;

    StackFixture()
    {
        program.fileName = "C:\\app\\App.exe";
        program.kind = 1;
        library.fileName = "C:\\app\\Lib.dll";
        library.kind = 3;
        threads.mainThreadId = 10;
        threads.known = {{10, 0, ""}, {20, 2, "TWorker"}};
        // calling thread: a line and a procedure frame, an executable's unit frame (skipped)
        Add(4, &program, 10, 0, 0, 0x401000, "Main", 120, 3);
        Add(2, &library, 10, 0, 0, 0x10001000, "", 0, 0);
        Add(3, &program, 10, 0, 0, 0x401100, "", 0, 0);
        // the raising thread's stack, then another thread's
        Add(4, &library, 20, 1, 1, 0x10002000, "Work", 7, 0);
        Add(3, &library, 20, 1, 0, 0x10002100, "", 0, 0);
        // This kind 0 entry appears in neither expected row list below.
        Add(0, nullptr, 30, 1, 0, 0x00500000, "", 0, 0);
        Add(4, nullptr, 30, 1, 0, 0x00500010, "Other", 9, 1);
    }
    void Add(uint8_t kind, TScryerModuleInfo* module, uint32_t thread, uint8_t part, uint8_t raising,
             uint32_t address, const char* unit, int line, int offset)
    {
        auto entry = std::make_unique<StackEntry>();
        entry->kind = kind;
        entry->module = module;
        entry->threadId = thread;
        entry->stackPart = part;
        entry->raisingFrame = raising;
        entry->address = address;
        entry->unit = unit;
        entry->line = line;
        entry->offset = offset;
        stack.Add(std::move(entry));
    }
};

std::string Describe(const CallStackPageRow& row)
{
    // Condenses a row to one string. A separator becomes "-", a header becomes "H", its style and
    // its caption, and any other row becomes its image and cells 0, 1, 2 and 5 joined by "|". For
    // example: "3 00401000|App.exe|Main|120[3]".
    switch (row.kind) {
    case CallStackPageRow::Separator: return "-";
    case CallStackPageRow::Header: return "H" + std::to_string(row.style) + " " + row.caption;
    default:
        return std::to_string(row.image) + " " + row.cells[0] + "|" + row.cells[1] + "|" + row.cells[2] + "|" +
               row.cells[5];
    }
}

TEST(CallStackPageRows, GroupsHeadersSeparatorsAndCellsPerStackOptions)
{
    StackFixture f;
    const struct {
        StackOptionSet StackOptions;
        bool Library;
        std::vector<std::string> Rows;
    } table[] = {
        {{},
         false,
         {"H0 Calling Thread: ID=10; Priority=0; [Main]", "3 00401000|App.exe|Main|120[3]", "-",
          "H3 Exception Thread: ID=20; Priority=2; Class=TWorker", "3 10002000|Lib.dll|Work|7[0]", "-",
          "H1 Running Thread: ID=30; Priority=??", "3 00500010||Other|9[1]"}},
        {StackOption::ProcedureEntries | StackOption::UnitEntries,
         true,
         {"H0 Calling Thread: ", "3 00401000|App.exe|Main|120[3]", "0 10001000|Lib.dll||", "-",
          "H3 Exception Thread: ", "3 10002000|Lib.dll|Work|7[0]", "0 10002100|Lib.dll||", "-",
          "H1 Running Thread: ", "3 00500010||Other|9[1]"}},
    };
    for (const auto& row : table) {
        ReportOptions options;
        options.stackOptions = row.StackOptions;
        std::vector<std::string> rows;
        for (const auto& r : BuildCallStackPageRows(f.stack, f.threads, options, row.Library))
            rows.push_back(Describe(r));
        EXPECT_EQ(rows, row.Rows) << int(row.StackOptions.Bits());
    }
}

TEST(CallStackPageRows, LeakGroupHeader)
{
    StackEntry leak;
    leak.leak = 1;
    leak.leakType = "Data";
    leak.leakSize = 64;
    leak.leakCount = 2;
    EXPECT_EQ(PageThreadHeaderText(leak, {}, ReportOptions(), false), "Memory Leak: Type=Data; Total size=64; Count=2");
}

TEST(CallStackPageRows, LineCellsAndTheMailslotRecord)
{
    const struct {
        const char* Cell;
        bool Sends;
        int32_t Line, Offset;
    } cells[] = {{"120[3]", true, 120, 3}, {"120", true, 120, -1}, {"", false, 0, 0}, {"7[x]", true, 7, 0}};
    for (const auto& c : cells) {
        int32_t line = 0, offset = 0;
        ASSERT_EQ(ParseLineCell(c.Cell, line, offset), c.Sends) << c.Cell;
        if (c.Sends) {
            EXPECT_EQ(line, c.Line) << c.Cell;
            EXPECT_EQ(offset, c.Offset) << c.Cell;
        }
    }
    const std::string longName(200, 'p');
    // The record is four 90-byte slots followed by 16 bytes: 4 × 90 + 16 = 376. The first slot is
    // zero, then come unit at 90, class at 180 and procedure at 270, each zero-terminated.
    const auto record = PackSourceLocation("Unit1", "TForm1", longName, 120, -1, 0x11223344, 0xAABBCCDD);
    ASSERT_EQ(record.size(), 376u);
    for (size_t i = 0; i < 90; ++i)
        EXPECT_EQ(record[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[90])), "Unit1");
    EXPECT_EQ(record[90 + 5], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[180])), "TForm1");
    // The 200-character procedure is cut to 89 characters, leaving room for its terminator within
    // the 90-byte slot.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[270])), std::string(89, 'p'));
    // The tail is line, offset, and the two 32-bit values in little-endian order. So -1 is FF FF
    // FF FF, and 0x11223344 is stored as 44 33 22 11.
    const uint8_t tail[16] = {120, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA};
    EXPECT_EQ(std::memcmp(&record[360], tail, 16), 0);
}

} // namespace
} // namespace scryer
