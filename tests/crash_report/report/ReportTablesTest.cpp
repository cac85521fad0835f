// The report's tables (call stack, modules, processes) and its CPU section.
#include "crash_report/base/LineBreaks.h"
#include "crash_report/report/CallStackTable.h"
#include "crash_report/report/CpuSection.h"
#include "crash_report/report/ListTables.h"
#include "tests/crash_report/report/ReportFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace scryer;
using namespace scryer::fakes;

namespace {

// Substring test for pieces of a table.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every line of a table section but its title and closing empty line is exactly as wide as the
// table, and every "|" row has as many "|" as the first one.
void ExpectRectangular(const std::string& section)
{
    // lines[0] is the title and the last element is the closing empty line; everything between
    // them is checked.
    std::vector<std::string> lines = SplitCrLfLines(section);
    ASSERT_GE(lines.size(), 5u);
    ASSERT_EQ(lines.back(), "");
    // lines[1] is the top dash line, whose length is the table's width.
    const size_t width = lines[1].size();
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), width) << lines[i];
        EXPECT_TRUE(lines[i][0] == '|' || lines[i][0] == '-') << lines[i];
    }
}

TEST(CallStackSection, BlocksPerThreadRoleAndCells)
{
    TScryerModulesList modules;
    TScryerModuleInfo* m = modules.Add(Module(0x10000000, "C:\\x\\lib.dll", "", "", 0, 0));
    TScryerStackList stack;
    StackEntry raising = Frame(4, m, 7, 1, 0x10001000, "a.cpp", "", "f", 125, 12);
    raising.raisingFrame = 1;
    Push(stack, raising);
    Push(stack, Frame(4, m, 7, 1, 0x10001010, "a.cpp", "C", "g", 0, 0)); // same block; no line
    Push(stack, Frame(4, m, 9, 1, 0x10002000, "b.cpp", "", "h", 3, 0));  // thread not known
    Push(stack, Frame(4, m, 7, 0, 0x10003000, "c.cpp", "", "k", 4, 1));  // calling thread's copy
    Push(stack, Frame(4, m, 8, 1, 0x10004000, "d.cpp", "", "p", 5, 0));  // priority not known
    ReportThreads threads;
    threads.known = {{7, -1, "TMine"}, {8, std::nullopt, ""}};
    // No frame has thread 1, so no block is headed by the main thread.
    threads.mainThreadId = 1;
    ReportOptions o;
    const std::string section = BuildCallStackSection(&stack, threads, o);
    EXPECT_EQ(section, "Call Stack Information:\r\n"
                       "-------------------------------------------------------\r\n"
                       "|Address |Module |Unit |Class|Procedure/Method|Line   |\r\n"
                       "-------------------------------------------------------\r\n"
                       "|*Exception Thread: ID=7; Priority=-1; Class=TMine    |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|10001000|lib.dll|a.cpp|     |f               |125[12]|\r\n"
                       "|10001010|lib.dll|a.cpp|C    |g               |       |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|                                                     |\r\n"
                       "|Running Thread: ID=9; Priority=??; Class=            |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|10002000|lib.dll|b.cpp|     |h               |3[0]   |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|Calling Thread: ID=7; Priority=-1; Class=TMine       |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|10003000|lib.dll|c.cpp|     |k               |4[1]   |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|                                                     |\r\n"
                       "|Running Thread: ID=8; Priority=??; Class=            |\r\n"
                       "|-----------------------------------------------------|\r\n"
                       "|10004000|lib.dll|d.cpp|     |p               |5[0]   |\r\n"
                       "-------------------------------------------------------\r\n"
                       "\r\n");
}

// The rows for kinds 2 and 3 come and go with stackOptions, while the kind-4 raising row and the
// never-listed kind-1 row stay as they are in every case.
TEST(CallStackSection, ListedKindsFollowStackOptions)
{
    ReportFixture f;
    struct Case {
        StackOptionSet stackOptions;
        bool unitRow, procedureRow;
    } cases[] = {{{}, false, false},
                 {StackOption::ProcedureEntries, false, true},
                 {StackOption::UnitEntries, true, false},
                 {StackOption::ProcedureEntries | StackOption::UnitEntries, true, true}};
    for (const Case& c : cases) {
        f.options.stackOptions = c.stackOptions;
        const std::string section = BuildCallStackSection(&f.stack, f.inputs.threads, f.options);
        EXPECT_EQ(Has(section, "|00401200|"), c.unitRow) << int(c.stackOptions.Bits());
        EXPECT_EQ(Has(section, "|7B62AA10|"), c.procedureRow) << int(c.stackOptions.Bits());
        EXPECT_FALSE(Has(section, "7B612345")) << "module-only entries are never listed";
        EXPECT_TRUE(Has(section, "|00401003|App.exe"));
        // The title line is cut off so the helper starts at the top dash line.
        ExpectRectangular(section.substr(section.find("\r\n") + 2));
    }
}

// Only a block that starts at a listed raising frame is the exception thread's; the raising thread
// whose raising frame is not listed (nothing known at the address) is a running thread.
TEST(CallStackSection, ExceptionThreadOnlyAtAListedRaisingFrame)
{
    // When not listed, the raising frame is a kind-1 entry at address 0, which is never listed;
    // its thread then gets a Running Thread heading.
    for (bool listed : {true, false}) {
        TScryerStackList stack;
        StackEntry raising = listed ? Frame(4, nullptr, 5, 1, 0x00401003, "a.cpp", "", "f", 1, 3)
                                    : Frame(1, nullptr, 5, 1, 0x00000000, "", "", "", 0, 0);
        raising.raisingFrame = 1;
        Push(stack, raising);
        Push(stack, Frame(4, nullptr, 5, 1, 0x00401000, "a.cpp", "", "f", 1, 0));
        Push(stack, Frame(4, nullptr, 6, 1, 0x00402000, "b.cpp", "", "g", 2, 0));
        ReportThreads threads;
        threads.exceptionThreadId = 5;
        const std::string section = BuildCallStackSection(&stack, threads, ReportOptions());
        EXPECT_EQ(Has(section, "|*Exception Thread: ID=5;"), listed) << section;
        EXPECT_EQ(Has(section, "|Running Thread: ID=5;"), !listed) << section;
        EXPECT_TRUE(Has(section, "|Running Thread: ID=6;"));
    }
}

TEST(CallStackSection, LeakBlocksAreHeadedByTheLeak)
{
    TScryerStackList stack;
    // Every leak frame is a raising frame, so each one starts its own block, headed by its type,
    // total size and count.
    for (auto [type, size] : {std::pair{"Data", 100}, std::pair{"TList", 24}}) {
        StackEntry e = Frame(4, nullptr, 1, 1, 0x00401000, "a.cpp", "", "Alloc", 10, 0);
        e.raisingFrame = 1;
        e.leak = 1;
        e.leakType = type;
        e.leakSize = size;
        e.leakCount = 2;
        Push(stack, e);
    }
    ReportOptions o;
    // Text 106 replaces the leak type "Data" in the heading, while "TList" is printed as it is.
    o.texts[106] = "Raw memory";
    const std::string section = BuildCallStackSection(&stack, ReportThreads(), o);
    EXPECT_TRUE(Has(section, "|+Memory Leak: Type=Raw memory; Total size=100; Count=2"));
    // The first leak's line is the widest row: the table folds it in by widening the Line column.
    EXPECT_TRUE(Has(section, "-|\r\n|" + std::string(54, ' ') +
                                 "|\r\n|+Memory Leak: Type=TList; Total size=24; Count=2      |"));
    ExpectRectangular(section.substr(section.find("\r\n") + 2));
}

TEST(CallStackSection, HostileCellsKeepTheTableRectangular)
{
    TScryerStackList stack;
    // In cells, '|' becomes '!' and a CRLF becomes one space, so "u|nit\r\n.cpp" prints as "u!nit
    // .cpp".
    Push(stack, Frame(4, nullptr, 1, 1, 0x00401000, "u|nit\r\n.cpp", "ns::T", "operator|", 1, 0));
    Push(stack, Frame(4, nullptr, 2, 1, 0x00401010, "a.cpp", "", "operator||=", 2, 0));
    ReportThreads threads;
    threads.known = {{1, 0, std::string(120, 'C') + "|\r\n"}};
    const std::string section = BuildCallStackSection(&stack, threads, ReportOptions());
    EXPECT_TRUE(Has(section, "|u!nit .cpp|ns::T|operator!       |1[0]"));
    EXPECT_TRUE(Has(section, "|operator!!=     |2[0]"));
    EXPECT_TRUE(Has(section, "; Class=" + std::string(120, 'C') + "! |"));
    ExpectRectangular(section.substr(section.find("\r\n") + 2));
    // Every frame row has exactly 7 bars, one around each of the six columns, whatever its cells
    // held.
    for (const std::string& line : SplitCrLfLines(section))
        if (!line.empty() && line[0] == '|' && line[1] != '-' && line.find("Thread") == std::string::npos &&
            line.find_first_not_of("| ") != std::string::npos) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 7) << line;
        }
}

TEST(CallStackSection, WithoutEntriesTheTableIsEmpty)
{
    TScryerStackList onlyModules;
    Push(onlyModules, Frame(1, nullptr, 1, 1, 0x00401000, "", "", "", 0, 0));
    for (const TScryerStackList* stack :
         {static_cast<const TScryerStackList*>(nullptr), static_cast<const TScryerStackList*>(&onlyModules)}) {
        const std::string section = BuildCallStackSection(stack, ReportThreads(), ReportOptions());
        EXPECT_EQ(section, "Call Stack Information:\r\n"
                           "--------------------------------------------------\r\n"
                           "|Address |Module|Unit|Class|Procedure/Method|Line|\r\n"
                           "--------------------------------------------------\r\n"
                           "--------------------------------------------------\r\n"
                           "\r\n");
    }
}

// Without ModulesAndProcesses each list shrinks to its title, a dash line of the same length and
// an empty line.
TEST(ListSections, StubsWithoutFullLists)
{
    ReportFixture f;
    f.options.reportSections = ReportSection::AssemblerAndCpu;
    EXPECT_EQ(BuildModulesSection(&f.modules, f.options), "Modules Information:\r\n--------------------\r\n\r\n");
    EXPECT_EQ(BuildProcessesSection(&f.processes, f.options),
              "Processes Information:\r\n----------------------\r\n\r\n");
}

TEST(ListSections, CellsOfModulesAndProcesses)
{
    TScryerModulesList modules;
    modules.Add(Module(0x00400000, "\\??\\C:\\a|b\\x.exe", "two\r\nlines", "1.0", 42, 0));
    TScryerProcessesList processes;
    processes.Add(Process(8, "C:\\p.exe", "", "", 0x4242, 4096, 0));
    ReportOptions o;
    // The 13-character label widens the handle column, and the handle is zero-padded to 13 hex
    // digits: 0000000400000.
    o.texts[126] = "Module Handle"; // a wider column means more digits
    const std::string m = BuildModulesSection(&modules, o);
    EXPECT_EQ(m, "Modules Information:\r\n"
                 "--------------------------------------------------------------\r\n"
                 "|Module Handle|Name |Description|Version|Size|Modified|Path  |\r\n"
                 "--------------------------------------------------------------\r\n"
                 "|0000000400000|x.exe|two lines  |1.0    |42  |        |C:\\a!b|\r\n"
                 "--------------------------------------------------------------\r\n"
                 "\r\n");
    const std::string p = BuildProcessesSection(&processes, o);
    EXPECT_TRUE(Has(p, "|8 |p.exe|           |       |4096  |        |??     |C:\\ |\r\n")) << p;
    ExpectRectangular(m.substr(m.find("\r\n") + 2));
    ExpectRectangular(p.substr(p.find("\r\n") + 2));

    // An empty list still prints its column titles between the dash lines.
    TScryerModulesList none;
    EXPECT_EQ(BuildModulesSection(&none, o), "Modules Information:\r\n"
                                             "-----------------------------------------------------------\r\n"
                                             "|Module Handle|Name|Description|Version|Size|Modified|Path|\r\n"
                                             "-----------------------------------------------------------\r\n"
                                             "-----------------------------------------------------------\r\n"
                                             "\r\n");
}

TEST(CpuSection, RegistersOrQuestionMarks)
{
    FakeMemory none;
    const std::string noContext = BuildCpuSection(std::nullopt, 0, 0, none, ReportOptions());
    EXPECT_EQ(noContext,
              "Registers:\r\n"
              "-----------------------------\r\n"
              "EAX: ????       EDI: ????    \r\n"
              "EBX: ????       ESI: ????    \r\n"
              "ECX: ????       ESP: ????    \r\n"
              "EDX: ????       EIP: ????    \r\n"
              "\r\n"
              "Stack:               Memory Dump:\r\n"
              "------------------   ---------------------------------------------------------------------------\r\n");
    // In order EAX, EBX, ECX, EDX, ESI, EDI, ESP, EIP, as the expected lines show.
    const ReportRegisters r{1, 2, 3, 0xABCDEF01, 5, 6, 7, 8};
    const std::string withContext = BuildCpuSection(r, 0, 0, none, ReportOptions());
    EXPECT_TRUE(Has(withContext, "EAX: 00000001   EDI: 00000006\r\n"
                                 "EBX: 00000002   ESI: 00000005\r\n"
                                 "ECX: 00000003   ESP: 00000007\r\n"
                                 "EDX: ABCDEF01   EIP: 00000008\r\n"));
}

// The dump needs 64 readable bytes at the stack pointer and 256 at the exception address.
TEST(CpuSection, DumpOnlyWhenBothAreasCanBeRead)
{
    // One byte short in either area (63 or 255) drops the whole dump.
    const uint32_t sp = 0x00200000, address = 0x00300000;
    struct Case {
        size_t stackBytes, dumpBytes;
        bool dump;
    } cases[] = {{64, 256, true}, {63, 256, false}, {64, 255, false}, {0, 0, false}};
    for (const Case& c : cases) {
        FakeMemory memory;
        if (c.stackBytes)
            memory.Add(sp, std::vector<uint8_t>(c.stackBytes, 0x11));
        if (c.dumpBytes)
            memory.Add(address, std::vector<uint8_t>(c.dumpBytes, 0x41));
        const std::string lines = MemoryDumpLines(sp, address, memory);
        EXPECT_EQ(lines.empty(), !c.dump) << c.stackBytes << " " << c.dumpBytes;
        if (c.dump) {
            // 16 lines: 64 stack bytes at 4 per line, and 256 dump bytes at 16 per line.
            EXPECT_EQ(SplitCrLfLines(lines).size(), 16u);
        }
    }
}

// Column layout of each 96-character line: 0 to 7 the stack address, 10 to 17 the word stored
// there, 21 to 28 the dump address, 31 to 78 sixteen "XX " byte cells, 80 to 95 the same bytes as
// characters.
TEST(CpuSection, DumpColumnsStandWhereReadersLook)
{
    ReportFixture f;
    const std::vector<std::string> lines = SplitCrLfLines(MemoryDumpLines(kStackPointer, kExceptionAddress, f.memory));
    ASSERT_EQ(lines.size(), 16u);
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        ASSERT_EQ(line.size(), 96u);
        char expect[16];
        std::snprintf(expect, sizeof expect, "%08X", unsigned(kStackPointer + 4 * k));
        EXPECT_EQ(line.substr(0, 8), expect);
        // The word comes from the fixture's little-endian stack bytes, so line k reads 0x00401000
        // + 0x111 * k.
        std::snprintf(expect, sizeof expect, "%08X", unsigned(0x00401000 + 0x111 * k));
        EXPECT_EQ(line.substr(10, 8), expect);
        std::snprintf(expect, sizeof expect, "%08X", unsigned(kExceptionAddress + 16 * k));
        EXPECT_EQ(line.substr(21, 8), expect);
        EXPECT_EQ(line.substr(8, 2) + line.substr(18, 3) + line.substr(29, 2) + line.substr(79, 1), ":    :  ");
    }
    // Bytes 0x1F and 0x7F show as ".", 0x7E as itself.
    EXPECT_EQ(lines[1].substr(31, 48), "74 1F 7F 7E 20 27 2E 35 3C 43 4A 51 58 5F 66 6D ");
    // 0x20 prints as a space, and 0x2E is itself a '.'.
    EXPECT_EQ(lines[1].substr(80, 16), "t..~ '.5<CJQX_fm");
}

} // namespace
