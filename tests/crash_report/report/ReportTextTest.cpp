// The whole report: byte for byte against the golden file written by the independent model, and
// its sections found again by the separators readers rely on, whatever sections are shown and
// whether the exception address can be read.
#include "crash_report/base/LineBreaks.h"
#include "crash_report/report/AssemblerSection.h"
#include "crash_report/report/CallStackTable.h"
#include "crash_report/report/CpuSection.h"
#include "crash_report/report/ListTables.h"
#include "crash_report/report/ProcessMemory.h"
#include "crash_report/report/ReportHeader.h"
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/report/ReportThreadList.h"
#include "tests/crash_report/report/ReportFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace scryer;
using namespace scryer::fakes;

namespace {

// Binary mode keeps the CR LF pairs as stored. A file that can't be opened comes back as an empty
// string, which GoldenReport then rejects.
std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReportText, GoldenReport)
{
    const std::string golden = ReadFile(REPORT_GOLDEN_FILE);
    // An empty golden text means the file wasn't read, so the test stops before comparing.
    ASSERT_FALSE(golden.empty()) << REPORT_GOLDEN_FILE;
    ReportFixture f;
    const std::string text = f.Build();
    if (text != golden) {
        // On a mismatch the full actual text is written to the working directory. The lines are
        // then compared one by one, so the failure names the first differing line, counted from 1.
        std::ofstream("golden_report.actual.txt", std::ios::binary) << text;
        const std::vector<std::string> a = SplitCrLfLines(text), b = SplitCrLfLines(golden);
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            ASSERT_EQ(a[i], b[i]) << "line " << i + 1 << " (whole text in golden_report.actual.txt)";
        // Reached only when every line both texts share is equal, so the difference lies in what
        // one text has beyond the other.
        FAIL() << "the texts differ in length: " << text.size() << " vs " << golden.size();
    }
}

// The sections of one stored report, found the way the log reader finds them: by the first dash
// row above a table row, the titles after the call stack and the empty lines between sections.
struct FoundSections {
    // A section that isn't found, or that shows only as a title stub, stays an empty string.
    std::string header, callStack, modules, processes, listing, cpu;
};

// Only the last character is checked, so dash rows and title underlines match, while table rows,
// which end in '|', don't.
bool IsDashLine(const std::string& line) { return !line.empty() && line.back() == '-'; }
bool IsTitle(const std::vector<std::string>& l, size_t i)
{
    // The i + 1 bound lets the last line be tested without reading past the end.
    return !l[i].empty() && l[i].back() == ':' && i + 1 < l.size() && !l[i + 1].empty() && l[i + 1][0] == '-';
}

// Lines are joined with CR LF between them and none after the last. `to` is clamped to the line
// count, and from >= to gives "".
std::string Join(const std::vector<std::string>& lines, size_t from, size_t to) // [from, to)
{
    std::string out;
    for (size_t i = from; i < to && i < lines.size(); ++i)
        out += (i > from ? "\r\n" : "") + lines[i];
    return out;
}

// From a dash row at `first` to the dash row followed by an empty line, inclusive.
std::string TableFrom(const std::vector<std::string>& l, size_t first)
{
    size_t end = first;
    // With no dash row before an empty line, the scan stops at the last line and the table runs to
    // the end of the text.
    while (end + 1 < l.size() && !(IsDashLine(l[end]) && l[end + 1].empty()))
        ++end;
    return Join(l, first, end + 1);
}

FoundSections FindSections(const std::string& report)
{
    FoundSections s;
    // The three extra CR LF pairs supply the trailing empty lines that the scans below count on
    // and stop at.
    const std::vector<std::string> l = SplitCrLfLines(report + "\r\n\r\n\r\n"); // as the log stores it
    size_t table = 1;
    // The call-stack table is the first dash row directly above a line starting with '|', its
    // caption row; starting at 1 keeps table - 1 valid.
    while (table < l.size() && !(IsDashLine(l[table - 1]) && !l[table].empty() && l[table][0] == '|'))
        ++table;
    const size_t dash = table - 1;
    // The line at dash - 1 is the call-stack title, so the header is every line before it, with
    // its trailing blank lines, CRs and spaces trimmed.
    std::string header = Join(l, 0, dash - 1);
    while (!header.empty() && (header.back() == '\r' || header.back() == '\n' || header.back() == ' '))
        header.pop_back();
    s.header = header;
    s.callStack = TableFrom(l, dash);
    size_t end = dash;
    // Finds the call stack's closing dash row by the same rule as TableFrom; the padding added
    // above guarantees an empty line after it.
    while (!(IsDashLine(l[end]) && l[end + 1].empty()))
        ++end;
    std::vector<size_t> titles;
    // Scanning starts after the call stack, so header group titles aren't counted. Stubs are
    // titles too, which makes the order always modules, processes, assembler, registers.
    for (size_t i = end + 1; i < l.size(); ++i)
        if (IsTitle(l, i))
            titles.push_back(i);
    auto listTable = [&](size_t n) {
        // A title counts as a table only when the line after its underline starts with '|'; a stub
        // has an empty line there and gives "".
        return n < titles.size() && titles[n] + 2 < l.size() && !l[titles[n] + 2].empty() && l[titles[n] + 2][0] == '|'
                   ? TableFrom(l, titles[n] + 1)
                   : std::string();
    };
    s.modules = listTable(0);
    s.processes = listTable(1);
    // The third title is the assembler section; its listing runs from below the underline up to
    // the first empty line.
    if (titles.size() > 2) {
        size_t stop = titles[2] + 2;
        while (stop < l.size() && !l[stop].empty())
            ++stop;
        s.listing = Join(l, titles[2] + 2, stop);
    }
    size_t empties = 0, at = dash;
    // Skips past four empty lines: those ending the call-stack, modules, processes and assembler
    // sections. The CPU section begins at `at`.
    while (at < l.size() && empties < 4)
        empties += l[at++].empty();
    size_t stop = at, seen = 0;
    // The CPU section holds one empty line of its own, before the stack and dump, so its end is
    // the second empty line seen.
    while (stop < l.size() && seen < 2)
        seen += l[stop++].empty();
    const std::string cpu = Join(l, at, stop - 1);
    // The registers stub has no "EAX", so only a full CPU section is kept.
    s.cpu = cpu.find("EAX") != std::string::npos ? cpu : std::string();
    return s;
}

// The section text between its title line and its closing empty line.
std::string Body(const std::string& section)
{
    // Drops the title line through its first CR LF and the two CR LF pairs that close the section,
    // so "T:\r\nX\r\n\r\n" gives "X".
    std::string body = section.substr(section.find("\r\n") + 2);
    return body.substr(0, body.size() - 4);
}

TEST(ReportText, SectionsStayFindableInEveryLayout)
{
    // Every layout is built with the exception address readable and unreadable. Each part that
    // FindSections recovers must equal what its own builder makes on the same fixture.
    for (ReportSectionSet sections : kSectionLayouts) {
        for (bool readable : {true, false}) {
            ReportFixture f;
            f.options.reportSections = sections;
            if (!readable)
                f.inputs.exceptionAddress = 0; // a call through a nil pointer
            const std::string text = f.Build();
            const FoundSections s = FindSections(text);
            const std::string where =
                "sections " + std::to_string(sections.Bits()) + (readable ? " readable" : " unreadable");
            const std::string header = BuildReportHeader(f.inputs.environment, f.inputs.exceptionId, f.options);
            // FindSections trims trailing breaks, so the builder's header is compared without its
            // final CR LF.
            EXPECT_EQ(s.header, header.substr(0, header.size() - 2)) << where;
            EXPECT_EQ(s.callStack, Body(BuildCallStackSection(&f.stack, f.inputs.threads, f.options))) << where;
            const bool lists = sections.Has(ReportSection::ModulesAndProcesses),
                       code = sections.Has(ReportSection::AssemblerAndCpu);
            EXPECT_EQ(s.modules, lists ? Body(BuildModulesSection(&f.modules, f.options)) : "") << where;
            EXPECT_EQ(s.processes, lists ? Body(BuildProcessesSection(&f.processes, f.options)) : "") << where;
            const AssemblerSection listing =
                BuildAssemblerSection(f.inputs.exceptionAddress, f.memory, f.locator, "Assembler Information");
            EXPECT_EQ(s.listing, code ? listing.Listing() : "") << where;
            EXPECT_EQ(listing.lines.empty(), !readable) << where;
            std::string cpu = BuildCpuSection(f.inputs.context, f.inputs.stackPointer, f.inputs.exceptionAddress,
                                              f.memory, f.options);
            EXPECT_EQ(s.cpu, code ? cpu.substr(0, cpu.size() - 2) : "") << where;
            // The dump line at the fixture's code address appears only when that address can be
            // read.
            EXPECT_EQ(cpu.find("00401003: 8B 00") != std::string::npos, readable) << where;
            // The assembler title is there in every layout, so the CPU part is always the fourth
            // section after the call-stack table.
            EXPECT_NE(text.find("\r\nAssembler Information:\r\n----------------------"), std::string::npos) << where;
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << where;
        }
    }
}

TEST(ReportText, StubsWithoutCodeSections)
{
    // Without AssemblerAndCpu the report ends with both title stubs: each a title, an underline
    // one dash longer than the title, then an empty line; no register names appear.
    ReportFixture f;
    f.options.reportSections = ReportSection::ModulesAndProcesses;
    const std::string text = f.Build();
    const std::string tail = "Assembler Information:\r\n"
                             "----------------------\r\n"
                             "\r\n"
                             "Registers:\r\n"
                             "----------\r\n"
                             "\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("EAX"), std::string::npos);
}

TEST(ReportText, LineBreaksInListingNamesStayOnTheirLine)
{
    ReportFixture f;
    AsmLocation hostile;
    hostile.kind = AsmLocation::Line;
    hostile.unit = "Evil\r\nRegisters:\r\n.cpp";
    hostile.procedure = "Crash";
    hostile.line = 12;
    f.locator.Code(kCodeBase, kCodeBase + 6, hostile);
    const std::string text = f.Build();
    EXPECT_EQ(NormalizeLineBreaks(text), text) << "a bare CR or LF in the report";
    EXPECT_NE(text.find("; Evil Registers: .cpp.Crash (Line=12 - Offset=0)\r\n"), std::string::npos);
    EXPECT_EQ(FindSections(text).cpu.substr(0, 12), "Registers:\r\n");
    EXPECT_EQ(FindSections(text).listing.find("Evil\r"), std::string::npos);
}

TEST(ReportText, KeptAsTheProcesssReportAndTextToSend)
{
    ReportFixture f;
    // The report is kept in a process-wide store, so it is cleared before building and after
    // checking; after a clear, reportText reads "".
    ClearReportTexts();
    const std::string text = f.Build();
    const ReportTextStore& kept = CurrentReportTexts();
    EXPECT_EQ(kept.reportText, text);
    EXPECT_EQ(kept.textToSend, text);
    EXPECT_EQ(kept.header, BuildReportHeader(f.inputs.environment, f.inputs.exceptionId, f.options));
    // The stored header is the start of the report, followed by CR LF.
    EXPECT_EQ(text.compare(0, kept.header.size() + 2, kept.header + "\r\n"), 0);
    ClearReportTexts();
    EXPECT_EQ(CurrentReportTexts().reportText, "");
}

// A polymorphic base for the thread object; the expected class name below is TWorkerThread, the
// type of the object that record 2 points to.
struct Framework {
    virtual ~Framework() = default;
};
struct TWorkerThread : Framework {};

TEST(ReportThreadList, PrioritiesAndClassesOfTheKnownThreads)
{
    TThreadSystem system{[](uint32_t) { return false; }, []() -> uint32_t { return 1; }};
    TScryerThreadsList list(system);
    TWorkerThread worker;
    TScryerThreadRecord* a = list.AppendThreadRecord();
    a->threadId = 1;
    // Record 1 has no handle, and its stored priority, -2 kept in a uint32_t, reads back as -2.
    a->priority = static_cast<uint32_t>(-2);
    TScryerThreadRecord* b = list.AppendThreadRecord();
    b->threadId = 2;
    b->handle = 0x44;
    b->threadObject = &worker;
    TScryerThreadRecord* c = list.AppendThreadRecord();
    c->threadId = 3;
    c->handle = 0x55;
    auto reader = [](uint32_t handle) -> std::optional<int32_t> {
        return handle == 0x44 ? std::optional<int32_t>(15) : std::nullopt;
    };
    // The two ids given here become the main thread (1) and the exception thread (2) of the
    // result.
    const ReportThreads threads = ReportThreadsOf(list, 1, 2, reader);
    ASSERT_EQ(threads.known.size(), 3u);
    EXPECT_EQ(threads.known[0].priority, -2);
    EXPECT_EQ(threads.known[0].className, "");
    EXPECT_EQ(threads.known[1].priority, 15);
    EXPECT_EQ(threads.known[1].className, "TWorkerThread");
    EXPECT_EQ(threads.known[2].priority, std::nullopt);
    EXPECT_EQ(threads.mainThreadId, 1u);
    EXPECT_EQ(threads.exceptionThreadId, 2u);
    // The thread lines of a report over them.
    TScryerStackList stack;
    StackEntry raising = Frame(4, nullptr, 2, 1, 0x00401000, "a.cpp", "", "f", 1, 0);
    // Thread 2's frame is the raising frame; its thread line gets the '*' and "Exception Thread",
    // and thread 1's line is marked [Main].
    raising.raisingFrame = 1;
    Push(stack, raising);
    Push(stack, Frame(4, nullptr, 3, 1, 0x00401010, "a.cpp", "", "g", 2, 0));
    Push(stack, Frame(4, nullptr, 1, 1, 0x00401020, "a.cpp", "", "h", 3, 0));
    const std::string section = BuildCallStackSection(&stack, threads, ReportOptions());
    EXPECT_NE(section.find("|*Exception Thread: ID=2; Priority=15; Class=TWorkerThread|"), std::string::npos);
    EXPECT_NE(section.find("|Running Thread: ID=3; Priority=??; Class= "), std::string::npos);
    EXPECT_NE(section.find("|Running Thread: ID=1; Priority=-2; Class=; [Main] "), std::string::npos);
}

TEST(ProcessMemory, ReadsOnlyWhatIsThere)
{
    // Address 0 reads no bytes. Only on 32-bit builds does a pointer fit in the uint32_t address,
    // so only there is a real array read back.
    ProcessMemory memory;
    uint8_t buffer[8] = {};
    EXPECT_EQ(memory.Read(0, buffer, sizeof buffer), 0u);
    if constexpr (sizeof(void*) == 4) {
        static const uint8_t data[4] = {1, 2, 3, 4};
        EXPECT_EQ(memory.Read(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), buffer, 4), 4u);
        EXPECT_EQ(buffer[3], 4);
    }
}

} // namespace
