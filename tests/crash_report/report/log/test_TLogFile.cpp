// The report log: loading and saving its text, the cap, field rows, duplicates and the sections
// the XML form reads, over reports laid out by hand.
#include "ReportFixture.h"
#include "TestFiles.h"

#include "crash_report/base/LineBreaks.h"
#include "crash_report/report/LogFileLock.h"
#include "crash_report/report/LogFileStream.h"
#include "crash_report/report/ReportSections.h"
#include "crash_report/report/TLogFile.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

namespace scryer {
namespace {

const std::string kSep = "\r\n\r\n\r\n\r\n";

std::string ReportText(const std::string& id, const std::string& message = "Access violation.")
{
    fixture::Report report;
    report.id = id;
    report.message = message;
    return fixture::Build(report).text;
}

TEST(LineBreaks, LoneBreaksBecomeCrLf)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\r\nb", "a\r\nb"},
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc"},
        {"\nab", "\nab"},       // a leading LF stays
        {"\na\nb", "\na\r\nb"}, // ... while the others are mended
        {"a\r", "a\r\n"},
        {"a\r\r\n", "a\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeLineBreaks(c.in), c.out) << c.in;
}

TEST(TLogFile, LoadTable)
{
    const std::string one = ReportText("0001");
    const std::string stored = std::string(TrimRightCRLF(one)) + "\r\n\r\n\r\n";
    std::string lf = one;
    for (size_t at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at))
        lf.erase(at, 1);
    const struct {
        const char* name;
        std::string bytes;
        int count;
    } cases[] = {
        {"empty", "", 0},
        {"five bytes", "ab\r\nc", 0},
        {"saved form", stored + "\r\n", 1},
        {"no final line breaks", std::string(TrimRightCRLF(one)), 1},
        {"only three CR LF at the end", stored, 1},
        {"lone LF throughout", lf, 1},
        {"damaged piece dropped", "garbage without a table" + kSep + stored + "\r\n", 1},
        {"five CR LF between reports", stored + "\r\n\r\n" + stored + "\r\n", 2},
        {"leading line breaks", kSep + stored + "\r\n", 1},
        {"a leading lone LF", "\n" + stored + "\r\n", 1},
        {"a leading lone LF before line breaks", "\n\r\n" + stored + "\r\n", 1},
    };
    for (const auto& c : cases) {
        TLogFile log;
        log.LoadFromText(c.bytes);
        ASSERT_EQ(log.Count(), c.count) << c.name;
        for (int i = 0; i < log.Count(); ++i) {
            EXPECT_EQ(log.Report(i), stored) << c.name;
            EXPECT_EQ(log.Version(i), "6.0.14") << c.name;
        }
    }
}

// A file that starts with a lone LF (damaged, or written by another program) is the same log: the
// version, the sections and the XML form read as they do without it.
TEST(TLogFile, ALeadingLoneLfReadsAsTheSameLog)
{
    TLogFile clean;
    clean.AddReport(ReportText("0001"), -1);
    clean.AddReport(ReportText("0002"), -1);
    TLogFile damaged;
    damaged.LoadFromText("\n" + clean.SaveToText());
    ASSERT_EQ(damaged.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(damaged.Version(i), "6.0.14");
        EXPECT_EQ(damaged.Report(i), clean.Report(i));
        EXPECT_FALSE(damaged.ProcessesSection(i).empty());
        EXPECT_FALSE(damaged.AssemblerSection(i).empty());
    }
    EXPECT_EQ(damaged.ReportsToXML(), clean.ReportsToXML());
    EXPECT_EQ(damaged.SaveToText(), clean.SaveToText());
}

// Adding several reports before a reload must give the same reports back, each starting with its
// banner (a report's own final line breaks must not leak into the next one).
TEST(TLogFile, SaveLoadIsIdempotent)
{
    TLogFile log;
    log.AddReport(ReportText("0001"), -1);
    log.AddReport(ReportText("0002") + "\r\n\r\n", -1); // a text ending in line breaks
    log.AddReport(ReportText("0003"), -1);
    const std::string saved = log.SaveToText();
    TLogFile again;
    again.LoadFromText(saved);
    ASSERT_EQ(again.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.Report(i), log.Report(i));
        EXPECT_EQ(again.Version(i), "6.0.14");
        EXPECT_EQ(again.GetField("2.7", i), "000" + std::to_string(i + 1));
    }
    EXPECT_EQ(again.SaveToText(), saved);
    TLogFile third;
    third.LoadFromText(again.SaveToText());
    EXPECT_EQ(third.SaveToText(), saved);
}

TEST(TLogFile, CapTable)
{
    const struct {
        int cap, stored, expectedCount, expectedFirst;
    } cases[] = {
        {32, 32, 32, 1},                                              // the oldest goes, the new one is the 32nd
        {32, 10, 11, 0}, {-1, 40, 41, 0}, {1, 5, 1, 5}, {0, 5, 1, 5}, // 0 keeps only the new report, as 1 does
        {-7, 5, 6, 0},                                                // below -1: no limit
        {3, 0, 1, 0},
    };
    for (const auto& c : cases) {
        TLogFile log;
        for (int i = 0; i < c.stored; ++i)
            log.AddReport(ReportText(std::to_string(1000 + i)), -1);
        log.AddReport(ReportText("NEW"), c.cap);
        ASSERT_EQ(log.Count(), c.expectedCount) << c.cap << "/" << c.stored;
        EXPECT_EQ(log.GetField("2.7", log.Count() - 1), "NEW");
        if (c.expectedCount > 1) {
            EXPECT_EQ(log.GetField("2.7", 0), std::to_string(1000 + c.expectedFirst)) << c.cap << "/" << c.stored;
        }
    }
}

TEST(TLogFile, FieldValuesComeBackAsGiven)
{
    const struct {
        std::string message, expected;
    } cases[] = {
        {"one line: with a colon", "one line: with a colon"},
        {"literal :_ is read as a colon", "literal :  is read as a colon"},
        {"one privilege: ON\r\n", "one privilege: ON"}, // stored on one line, with ":_"
        {"ends with a dot.", "ends with a dot."},
        {".5 starts with a dot", ".5 starts with a dot"},
        // The "." placeholder of an empty line comes back as a blank; a "." of the text stays.
        {"first: line\r\nReason:\n\n.5 and last.", "first: line\r\nReason:\r\n \r\n.5 and last."},
        {"a\rb\n\nc", "a\r\nb\r\n \r\nc"},
        {"a\r\n.\r\nb", "a\r\n \r\nb"},
        {"", ""},
    };
    for (const auto& c : cases) {
        TLogFile log;
        log.AddReport(ReportText("A1B2", c.message), -1);
        EXPECT_EQ(log.GetField("2.6", 0), c.expected) << c.message;
        EXPECT_EQ(log.FindReport({"2.6"}, {c.message}), 0) << c.message;
        EXPECT_EQ(log.FindReport({"2.6"}, {c.message + "x"}), -1) << c.message;
    }
}

TEST(TLogFile, FieldPathsAndMisses)
{
    fixture::Report report;
    report.note = "noted";
    TLogFile log;
    log.AddReport(fixture::Build(report).text, -1);
    EXPECT_EQ(log.GetField("2.1", 0), "2026-12-12 21:05:07"); // not row 2.10
    EXPECT_EQ(log.GetField("2.10", 0), "noted");
    EXPECT_EQ(log.GetField("3.5", 0), "SeChangeNotifyPrivilege: ON\r\nSeShutdownPrivilege: OFF");
    EXPECT_EQ(log.GetField("2.4", 0), "");
    EXPECT_EQ(log.GetField("2.7", 1), "");
    EXPECT_EQ(log.GetField("2.7", -1), "");
    // A multi-line value that starts like another one is no match.
    EXPECT_EQ(log.FindReport({"3.5"}, {"SeChangeNotifyPrivilege: ON"}), -1);
    EXPECT_EQ(log.FindReport({"2.7", "2.9"}, {"A1B2", "New"}), 0);
    EXPECT_EQ(log.FindReport({"2.7", "2.9"}, {"A1B2", "Old"}), -1);
}

TEST(TLogFile, FindReportGivesTheNewest)
{
    TLogFile log;
    log.AddReport(ReportText("AAAA"), -1);
    log.AddReport(ReportText("BBBB"), -1);
    log.AddReport(ReportText("AAAA"), -1);
    EXPECT_EQ(log.FindReport({"2.7"}, {"AAAA"}), 2);
    EXPECT_EQ(log.FindReport({"2.7"}, {"BBBB"}), 1);
    EXPECT_EQ(log.FindReport({"2.7"}, {"CCCC"}), -1);
}

TEST(TLogFile, SetFieldReplacesAndInserts)
{
    fixture::Report report;
    report.withCountRow = false;
    TLogFile log;
    log.AddReport(fixture::Build(report).text, -1);
    const std::string before = log.Report(0);

    log.SetField("2.8", "2", 0, "Count");
    EXPECT_EQ(log.GetField("2.8", 0), "2");
    EXPECT_EQ(log.GetField("2.9", 0), "New");
    // The inserted row is aligned with its group and ends the group before its empty line.
    EXPECT_NE(log.Report(0).find("\r\n  2.10 Note  : \r\n  2.8 Count  : 2\r\n\r\nUser:"), std::string::npos)
        << log.Report(0);

    log.SetField("2.6", "new: message\nsecond", 0, "Message");
    EXPECT_EQ(log.GetField("2.6", 0), "new: message\r\nsecond");
    EXPECT_NE(log.Report(0).find("  2.6 Message: new:_message\r\n               second\r\n"), std::string::npos);
    EXPECT_EQ(log.GetField("2.7", 0), "A1B2");

    // A group that is not there, a path without a point, an index out of range: nothing changes.
    TLogFile other;
    other.AddReport(before, -1);
    other.SetField("9.1", "x", 0, "Nine");
    other.SetField("nopoint", "x", 0, "None");
    other.SetField("2.7", "x", 3, "ID");
    EXPECT_EQ(other.Report(0), before);
}

// The getters find each part again in every combination of full tables, full CPU sections and a
// readable or unreadable exception address.
TEST(TLogFile, SectionsOfTheLayoutMatrix)
{
    for (bool tables : {false, true}) {
        for (bool cpu : {false, true}) {
            for (bool readable : {false, true}) {
                fixture::Report report;
                report.fullTables = tables;
                report.cpu = cpu;
                report.readableAddress = readable;
                const fixture::Parts parts = fixture::Build(report);
                TLogFile log;
                log.LoadFromText(parts.text + kSep);
                ASSERT_EQ(log.Count(), 1);
                SCOPED_TRACE(testing::Message() << tables << cpu << readable);
                EXPECT_EQ(log.HeaderSection(0), parts.header);
                EXPECT_EQ(log.CallStackSection(0), parts.callStack);
                EXPECT_EQ(log.ModulesSection(0), parts.modules);
                EXPECT_EQ(log.ProcessesSection(0), parts.processes);
                EXPECT_EQ(log.AssemblerSection(0), parts.assembler);
                EXPECT_EQ(log.CPUSection(0), parts.cpu);
                EXPECT_EQ(log.ReproduceSection(0), "");
            }
        }
    }
}

TEST(TLogFile, OlderLayoutsHaveFewerSections)
{
    // 5.x: the call stack, the modules table, then the CPU section two empty lines on.
    const std::string table = fixture::Table({"Address", "Module", "Unit", "Class", "Procedure/Method", "Line"},
                                             {8, 0, 0, 0, 0, 0}, {{"00401234", "a.exe", "U", "C", "P", "1[2]"}});
    const std::string modules = fixture::Table({"Handle", "Name", "Description", "Version", "Size", "Path"},
                                               {8, 0, 0, 0, 0, 0}, {{"00400000", "a.exe", "A", "1.0", "12", "C:\\"}});
    const std::string cpu = "Registers:\r\n" + std::string(29, '-') + "\r\nEAX: 00000001   EDI: 00000002\r\n";
    const std::string text =
        "ScryerLog 5.1\r\n\r\nApplication:\r\n----\r\n  1.1 A: b\r\n\r\nCall Stack Information:\r\n" + table +
        "\r\n\r\nModules Information:\r\n" + modules + "\r\n\r\n" + cpu;
    TLogFile log;
    log.LoadFromText(text + kSep);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Version(0), "5.1");
    EXPECT_EQ(log.ModulesSection(0), modules);
    EXPECT_EQ(log.ProcessesSection(0), "");
    EXPECT_EQ(log.AssemblerSection(0), "");
    EXPECT_EQ(log.CPUSection(0), cpu.substr(0, cpu.size() - 2));
}

TEST(TLogFile, FileRoundTripCountsDuplicatesAndCaps)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Demo.slf");
    {
        TLogFile log(path, false);
        EXPECT_EQ(log.Count(), 0);
        for (int i = 0; i < 4; ++i)
            log.AddReport(ReportText("00" + std::to_string(10 + i)), 4);
        log.Save();
    }
    {
        TLogFile log(path, false);
        ASSERT_EQ(log.Count(), 4);
        log.AddReport(ReportText("NEWR"), 4);
        log.Save();
    }
    TLogFile log(path, true);
    ASSERT_EQ(log.Count(), 4);
    EXPECT_EQ(log.GetField("2.7", 0), "0011");
    EXPECT_EQ(log.GetField("2.7", 3), "NEWR");
    EXPECT_EQ(fixture::ReadFile(path), log.SaveToText());
    EXPECT_THROW(log.Save(), std::exception); // read only
}

TEST(TLogFile, SavingCutsALongerFile)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Cut.slf");
    fixture::WriteFile(path, ReportText("0001") + kSep + ReportText("0002") + kSep + ReportText("0003") + kSep);
    TLogFile log(path, false);
    ASSERT_EQ(log.Count(), 3);
    log.AddReport(ReportText("0004"), 1);
    log.Save();
    EXPECT_EQ(fixture::ReadFile(path), log.SaveToText());
    TLogFile again(path, true);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.GetField("2.7", 0), "0004");
}

// The new content is written beside the log and takes its place in one step: a write that fails
// (here: the file beside it cannot be made; on a full disk: it cannot be written whole) leaves
// the log as it was, reading as before, and nothing beside it; a save that works leaves only the log.
TEST(TLogFile, AFailedSaveLeavesTheLogAsItWas)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Whole.slf");
    {
        TLogFile log(path, false);
        log.AddReport(ReportText("0001"), -1);
        log.AddReport(ReportText("0002"), -1);
        log.Save();
    }
    const std::string before = fixture::ReadFile(path);
    std::filesystem::create_directory(LogFileSaving(path)); // the place the new content goes first
    {
        TLogFile log(path, false);
        log.AddReport(ReportText("0003"), -1);
        EXPECT_THROW(log.Save(), orv::EWriteError);
        EXPECT_EQ(log.Count(), 3); // still in memory
    }
    EXPECT_EQ(fixture::ReadFile(path), before);
    EXPECT_EQ(TLogFile(path, true).Count(), 2);

    std::filesystem::remove(LogFileSaving(path));
    {
        TLogFile log(path, false);
        log.AddReport(ReportText("0003"), -1);
        log.Save();
        log.AddReport(ReportText("0004"), -1);
        log.Save(); // the log object goes on writing the file that took the old one's place
    }
    TLogFile log(path, true);
    ASSERT_EQ(log.Count(), 4);
    EXPECT_EQ(log.GetField("2.7", 3), "0004");
    EXPECT_FALSE(std::filesystem::exists(LogFileSaving(path)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Folder()), std::filesystem::directory_iterator()),
              1);
}

// Writers on two threads, each opening, adding and saving in turn: the lock keeps every report.
// Writers of one log exclude each other through its lock, and the lock leaves no file behind.
TEST(TLogFile, WritersLoseNothingAndLeaveNoLock)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Shared.slf");
    constexpr int kEach = 15;
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i) {
            TLogFile log(path, false);
            log.AddReport(ReportText(prefix + std::to_string(i)), -1);
            log.Save();
        }
    };
    std::vector<std::thread> writers;
    for (const char* prefix : {"A", "B", "C", "D"})
        writers.emplace_back(writer, prefix);
    for (std::thread& w : writers)
        w.join();
    TLogFile log(path, true);
    EXPECT_EQ(log.Count(), 4 * kEach);
    const char* temp = std::getenv("TMPDIR");
    const std::string lockFile =
        std::string(temp && *temp ? temp : "/tmp") + "/" + LogFileLockName(LogFileFullPath(path)) + ".lock";
    EXPECT_FALSE(std::filesystem::exists(lockFile)) << lockFile;
}

} // namespace
} // namespace scryer
