// The log file under Windows: two processes appending at once lose nothing, a log locked by
// another handle gives the log error, and the report's private temporary folder.
#include "ReportFixture.h"
#include "TestFiles.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportFileNames.h"
#include "crash_report/report/ReportLogSaving.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>

namespace scryer {
namespace {

// GetModuleFileNameA with a null module gives this test program's path; everything up to the last
// separator is kept and the given name is added.
std::string BesideThisProgram(const std::string& name)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self);
    return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

HANDLE StartWriter(const std::string& log, const std::string& prefix, int count)
{
    // The writer program and the log path are quoted because they may contain spaces; the prefix
    // and the count follow as plain arguments.
    std::string command = "\"" + BesideThisProgram("report_log_writer.exe") + "\" \"" + log + "\" " + prefix + " " +
                          std::to_string(count);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // command.data() passes a writable buffer, since CreateProcessA may change the command line it
    // is given.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // The thread handle is not used, so it is closed; the caller owns the process handle and
    // closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

TEST(ReportLogWin, TwoProcessesAppendingLoseNothing)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Shared.slf");
    constexpr int kEach = 12;
    HANDLE writers[2] = {StartWriter(path, "A", kEach), StartWriter(path, "B", kEach)};
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    // TRUE waits for both writers, and for at most 60 seconds; each writer opens and saves the log
    // once per report, so the saves run into each other.
    ASSERT_EQ(WaitForMultipleObjects(2, writers, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE writer : writers) {
        // The start value 99 is not 0, so a failed GetExitCodeProcess does not pass for a clean
        // exit.
        DWORD code = 99;
        GetExitCodeProcess(writer, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(writer);
    }
    TLogFile log(path, true);
    // 24 reports, together with every ID A0..A11 and B0..B11, show that no save wrote over the
    // other process's report.
    ASSERT_EQ(log.Count(), 2 * kEach);
    std::set<std::string> ids;
    for (int i = 0; i < log.Count(); ++i)
        ids.insert(log.GetField(ReportField::ExceptionId, i));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(ids.count("A" + std::to_string(i))) << i;
        EXPECT_TRUE(ids.count("B" + std::to_string(i))) << i;
    }
}

TEST(ReportLogWin, LockedLogGivesTheLogError)
{
    fixture::ScratchFolder folder;
    const std::string path = folder.File("Locked.slf");
    {
        TLogFile log(path, false);
        log.AddReport(fixture::Build(fixture::Report{}).text, -1);
        log.Save();
    }
    // Another program holds the file without sharing it.
    HANDLE exclusive = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    TScryerModuleOptions options;
    TReportLog logs;
    int errors = 0;
    ReportLogEvents events;
    // Only the first error closes the handle and asks for a retry.
    events.logError = [&](bool& retry) {
        ++errors;
        if (errors == 1) {
            CloseHandle(exclusive); // the user closed the other program and asks to retry
            retry = true;
        }
    };
    std::string toSend;
    logs.SaveReportToLog(options, path, fixture::Build(fixture::Report{}).text, false, toSend, events);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(LastWarningCode(), eeNone) << LastWarningText(); // the retry succeeded
    EXPECT_EQ(TLogFile(path, true).Count(), 2);

    exclusive = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    // Starting at 5 skips the first-error branch, so the handle stays open, nothing is retried,
    // and exactly one error is counted before the log error warning.
    errors = 5;
    logs.SaveReportToLog(options, path, fixture::Build(fixture::Report{}).text, false, toSend, events);
    CloseHandle(exclusive);
    EXPECT_EQ(errors, 6);
    EXPECT_EQ(LastWarningCode(), eeLogError);
    EXPECT_EQ(LastWarningText().rfind("[Log] Cannot open file", 0), 0u) << LastWarningText();
}

TEST(ReportLogWin, PrivateTemporaryFolder)
{
    // Expected: the temporary folder, then ScryerLog_, the process ID and the address as eight hex
    // digits, with a trailing backslash; the folder must exist afterwards.
    const std::string folder = ReportTempFolder(GetCurrentProcessId(), 0x00400000);
    EXPECT_EQ(folder, TempFolder() + "ScryerLog_" + std::to_string(GetCurrentProcessId()) + "_00400000\\");
    // The trailing backslash is cut off before FolderExists is called.
    EXPECT_TRUE(FolderExists(folder.substr(0, folder.size() - 1)));
    // Found again, not made twice.
    EXPECT_EQ(ReportTempFolder(GetCurrentProcessId(), 0x00400000), folder);
    // Cleanup; RemoveDirectoryA removes only an empty folder.
    RemoveDirectoryA(folder.c_str());
}

} // namespace
} // namespace scryer
