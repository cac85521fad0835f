// Saving reports to the module's log: duplicates counted instead of added, the cap, the text to
// send, the events around the save, failures and retries, and the stored report taking what the
// dialogs added after it was saved.
#include "ReportFixture.h"
#include "TestFiles.h"

#include "crash_report/base/LibraryWarning.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/LogFileStream.h"
#include "crash_report/report/ReportLogSaving.h"
#include "crash_report/report/TLogItem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace scryer {
namespace {

fixture::Parts ReportParts(const std::string& id)
{
    fixture::Report report;
    report.id = id;
    report.note = "keep me";
    return fixture::Build(report);
}

std::string ReportText(const std::string& id) { return ReportParts(id).text; }

// The processing's order for one exception: the duplicate test (counting when the log is
// written), then the save.
bool Process(TReportLog& logs, const TScryerModuleOptions& options, const std::string& path, const std::string& id,
             std::string& textToSend, const ReportLogEvents& events = {})
{
    const bool duplicate = logs.UpdateDuplicateCount(options, path, id, options.WriteLog() != 0);
    logs.SaveReportToLog(options, path, ReportText(id), duplicate, textToSend, events);
    return duplicate;
}

TEST(ReportLogSaving, SameFaultTwiceIsCounted)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Demo.slf");
    TScryerModuleOptions options;
    options.SetReportSections(kDefaultReportSections | ReportSection::CountRepeats);
    TReportLog logs;
    std::string toSend;
    EXPECT_FALSE(Process(logs, options, path, "AAAA", toSend));
    EXPECT_FALSE(Process(logs, options, path, "BBBB", toSend));
    EXPECT_TRUE(Process(logs, options, path, "AAAA", toSend));
    EXPECT_TRUE(Process(logs, options, path, "AAAA", toSend));
    EXPECT_EQ(logs.Log(), nullptr); // closed after each step
    TLogFile log(path, true);
    ASSERT_EQ(log.Count(), 2);
    EXPECT_EQ(log.GetField("2.8", 0), "3");
    EXPECT_EQ(log.GetField("2.9", 0), "New");
    EXPECT_EQ(log.GetField("2.10", 0), "keep me");
    EXPECT_EQ(log.GetField("2.8", 1), "1");

    // Without 0x01 every report is added.
    options.SetReportSections(kDefaultReportSections);
    EXPECT_FALSE(Process(logs, options, path, "AAAA", toSend));
    TLogFile more(path, true);
    EXPECT_EQ(more.Count(), 3);
}

TEST(ReportLogSaving, CountOfAHiddenRowIsInserted)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Hidden.slf");
    fixture::Report report;
    report.withCountRow = false;
    {
        TLogFile log(path, false);
        log.AddReport(fixture::Build(report).text, -1);
        log.Save();
    }
    TScryerModuleOptions options;
    options.SetReportSections(kDefaultReportSections | ReportSection::CountRepeats);
    TReportLog logs;
    EXPECT_TRUE(logs.UpdateDuplicateCount(options, path, report.id, true));
    TLogFile log(path, true);
    EXPECT_EQ(log.GetField("2.8", 0), "2"); // no row read as 1, raised to 2
    EXPECT_NE(log.Report(0).find("\r\n  2.8 Count  : 2\r\n\r\n"), std::string::npos);
    // Without raising, the log stays as it is.
    const std::string before = fixture::ReadFile(path);
    EXPECT_TRUE(logs.UpdateDuplicateCount(options, path, report.id, false));
    EXPECT_EQ(fixture::ReadFile(path), before);
}

TEST(ReportLogSaving, CapAndTextToSend)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Cap.slf");
    TScryerModuleOptions options;
    options.SetErrorsToKeep(3);
    options.SetSendOptions(SendOption::WholeLog);
    TReportLog logs;
    std::string toSend;
    for (int i = 0; i < 5; ++i)
        Process(logs, options, path, "000" + std::to_string(i), toSend);
    TLogFile log(path, true);
    ASSERT_EQ(log.Count(), 3);
    EXPECT_EQ(log.GetField("2.7", 0), "0002");
    EXPECT_EQ(toSend, log.Text());
    options.SetSendOptions({});
    std::string unchanged = "report";
    Process(logs, options, path, "0009", unchanged);
    EXPECT_EQ(unchanged, "report");
}

TEST(ReportLogSaving, EventsCancelAndRetry)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Events.slf");
    TScryerModuleOptions options;
    TReportLog logs;
    std::vector<std::string> fired;
    int retries = 1;
    ReportLogEvents events;
    events.action = [&](int action, bool& execute) {
        fired.push_back("action " + std::to_string(action));
        if (action == 2)
            execute = false; // cancel the save
    };
    events.logError = [&](bool& retry) {
        fired.push_back("error");
        retry = retries-- > 0;
    };
    std::string toSend;
    logs.SaveReportToLog(options, path, ReportText("0001"), false, toSend, events);
    EXPECT_EQ(fired, (std::vector<std::string>{"action 2", "error", "action 3"}));
    // The retry saved the report once.
    TLogFile log(path, true);
    EXPECT_EQ(log.Count(), 1);

    // WriteLog off: no events, nothing written.
    fired.clear();
    options.SetWriteLog(0);
    logs.SaveReportToLog(options, folder.File("Off.slf"), ReportText("0002"), false, toSend, events);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("Off.slf")));
}

TEST(ReportLogSaving, FailureIsRecordedAndRetried)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("missing/folder/Fail.slf");
    TScryerModuleOptions options;
    TReportLog logs;
    int errors = 0;
    ReportLogEvents events;
    events.logError = [&](bool& retry) { retry = ++errors < 3; };
    std::string toSend;
    logs.SaveReportToLog(options, path, ReportText("0001"), false, toSend, events);
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(LastWarningCode(), eeLogError);
    EXPECT_EQ(LastWarningText().rfind("[Log] ", 0), 0u) << LastWarningText();
    EXPECT_NE(LastWarningText().find("Fail.slf"), std::string::npos) << LastWarningText();
    EXPECT_EQ(logs.Log(), nullptr);
}

// A log that cannot be written (its folder refuses the new content) stays as it was; the report goes
// to a log of the same name in the first fallback folder that takes it, and no log error is
// fired: the report is kept. The failure is still told as the last warning. The fallback folders
// are asked for only then.
TEST(ReportLogSaving, AReportItsLogCannotTakeGoesToTheFirstFallbackThatDoes)
{
    fixture::ScratchFolder folder;
    for (const char* sub : {"own", "first", "second"})
        std::filesystem::create_directory(folder.File(sub));
    const std::string path = folder.File("own/Demo.slf");
    TScryerModuleOptions options;
    TReportLog logs;
    int asked = 0;
    logs.SetFallbackFolders([&] {
        ++asked;
        return std::vector<std::string>{folder.File("first/"), folder.File("second/")};
    });
    std::string toSend;
    logs.SaveReportToLog(options, path, ReportText("0001"), false, toSend, {});
    EXPECT_EQ(asked, 0);
    const std::string before = fixture::ReadFile(path);
    // Neither the own folder nor the first fallback can take new content now.
    std::filesystem::create_directory(LogFileSaving(path));
    std::filesystem::create_directory(LogFileSaving(folder.File("first/Demo.slf")));
    int errors = 0;
    ReportLogEvents events;
    events.logError = [&](bool&) { ++errors; };
    logs.SaveReportToLog(options, path, ReportText("0002"), false, toSend, events);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(fixture::ReadFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(folder.File("first/Demo.slf")));
    TLogFile kept(folder.File("second/Demo.slf"), true);
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept.GetField("2.7", 0), "0002");
    EXPECT_EQ(LastWarningCode(), eeLogError);
    EXPECT_EQ(LastWarningText().rfind("[Log] Cannot write file", 0), 0u) << LastWarningText();

    // When no fallback takes it either, the log error fires as before.
    logs.SetFallbackFolders([&] { return std::vector<std::string>{folder.File("first/")}; });
    logs.SaveReportToLog(options, path, ReportText("0003"), false, toSend, events);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(fixture::ReadFile(path), before);
}

// The report as the dialogs leave it: the user's request as a group after the header.
std::string WithRequest(const std::string& id, const std::string& steps)
{
    const fixture::Parts parts = ReportParts(id);
    TLogItem item(7);
    item.AddGroup("Request");
    item.AddRow("", steps, true);
    std::string text = parts.text;
    text.insert(parts.header.size() + 2, item.GetText() + "\r\n");
    return text;
}

// The report saved before the dialog is replaced in its place by what the dialog added: still one
// report for the fault, beside reports other programs added meanwhile, with a Count that a repeat
// in another program raised meanwhile; the log is written again only when something was added.
TEST(ReportLogSaving, TheStoredReportTakesWhatTheDialogAdded)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Update.slf");
    TScryerModuleOptions options;
    options.SetReportSections(kDefaultReportSections | ReportSection::CountRepeats);
    options.SetErrorsToKeep(3);
    TReportLog logs, other; // this program's log and another program's
    std::string toSend;
    Process(other, options, path, "0001", toSend);
    EXPECT_FALSE(Process(logs, options, path, "AAAA", toSend));

    // Nothing added: the file is not written again.
    const std::string saved = fixture::ReadFile(path);
    logs.UpdateStoredReport(options, ReportText("AAAA"));
    EXPECT_EQ(fixture::ReadFile(path), saved);

    // While the dialog is up, another program adds a report and repeats this fault.
    Process(other, options, path, "0002", toSend);
    EXPECT_TRUE(Process(other, options, path, "AAAA", toSend));
    logs.UpdateStoredReport(options, WithRequest("AAAA", "Pressed Post twice"));
    TLogFile log(path, true);
    ASSERT_EQ(log.Count(), 3);
    EXPECT_EQ(log.GetField("2.7", 0), "0001");
    EXPECT_EQ(log.GetField("2.7", 1), "AAAA") << "in its place";
    EXPECT_EQ(log.GetField("2.7", 2), "0002");
    EXPECT_EQ(log.FindReport({"2.7"}, {"AAAA"}), 1) << "one report for the fault";
    EXPECT_NE(log.Report(1).find("Request:\r\n"), std::string::npos) << log.Report(1);
    EXPECT_NE(log.Report(1).find("Pressed Post twice"), std::string::npos);
    EXPECT_EQ(log.GetField("2.8", 1), "2") << "the other program's repeat is still counted";
    EXPECT_EQ(log.GetField("2.10", 1), "keep me");

    // A further change of the same report (a second show of the dialog) finds it again.
    logs.UpdateStoredReport(options, WithRequest("AAAA", "Pressed Post three times"));
    TLogFile again(path, true);
    ASSERT_EQ(again.Count(), 3);
    EXPECT_NE(again.Report(1).find("Pressed Post three times"), std::string::npos);
    EXPECT_EQ(again.Report(1).find("Pressed Post twice"), std::string::npos);
    EXPECT_EQ(again.GetField("2.8", 1), "2");
}

// Only a report that this save stored is updated: not after a duplicate, a cancelled save or one
// with WriteLog off, and not once other programs' reports have pushed it out of the log (it is
// not added again). A report kept in a fallback log is updated there.
TEST(ReportLogSaving, OnlyAStoredReportIsUpdated)
{
    fixture::ScratchFolder folder;
    std::filesystem::create_directory(folder.File("own"));
    std::filesystem::create_directory(folder.File("fallback"));
    const std::string path = folder.File("own/Only.slf");
    const struct {
        const char* what;
        bool duplicate;
        bool cancel;
        bool writeLog;
        int pushedOut; // reports another program adds after the save, with a cap of 2
        bool ownFolderFails;
        int reports;  // in the log the report went to
        bool updated; // that log holds the request
    } rows[] = {
        {"stored", false, false, true, 0, false, 1, true},
        {"a duplicate", true, false, true, 0, false, 0, false},
        {"a cancelled save", false, true, true, 0, false, 0, false},
        {"WriteLog off", false, false, false, 0, false, 0, false},
        {"pushed out of the log", false, false, true, 2, false, 2, false},
        {"kept in the fallback folder", false, false, true, 0, true, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* file : {"own/Only.slf", "fallback/Only.slf"})
            std::filesystem::remove(folder.File(file));
        std::filesystem::remove_all(LogFileSaving(path));
        if (row.ownFolderFails)
            std::filesystem::create_directory(LogFileSaving(path));
        TScryerModuleOptions options;
        options.SetWriteLog(row.writeLog ? 1 : 0);
        options.SetErrorsToKeep(2);
        TReportLog logs, other;
        logs.SetFallbackFolders([&] { return std::vector<std::string>{folder.File("fallback/")}; });
        ReportLogEvents events;
        events.action = [&](int action, bool& execute) { execute = !(row.cancel && action == 2); };
        std::string toSend;
        logs.SaveReportToLog(options, path, ReportText("AAAA"), row.duplicate, toSend, events);
        for (int i = 0; i < row.pushedOut; ++i)
            other.SaveReportToLog(options, path, ReportText("000" + std::to_string(i)), false, toSend, {});
        logs.UpdateStoredReport(options, WithRequest("AAAA", "typed steps"));
        const std::string kept = row.ownFolderFails ? folder.File("fallback/Only.slf") : path;
        if (row.reports == 0) {
            EXPECT_TRUE(!std::filesystem::exists(kept) || TLogFile(kept, true).Count() == 0);
            continue;
        }
        TLogFile log(kept, true);
        ASSERT_EQ(log.Count(), row.reports);
        EXPECT_EQ(log.Text().find("typed steps") != std::string::npos, row.updated);
        EXPECT_EQ(log.FindReport({"2.7"}, {"AAAA"}) >= 0, row.updated);
    }
}

} // namespace
} // namespace scryer
