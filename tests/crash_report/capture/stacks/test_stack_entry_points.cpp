// The remembered exception and the public entry points where the library is not active.
#include "crash_report/base/FailureOutput.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/engine/CallScryerLog.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/SnapshotCallStack.h"
#include "crash_report/modules/FormatCallStackRows.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scryer {
namespace {

TEST(CrashStackEntryPoints, RememberKeepsTheLastNonNullValuesApart)
{
    int first = 0, second = 0;
    RememberLastException(&first, 0x1000, true, &typeid(int), "first message");
    RememberLastException(nullptr, 0x2000, false);
    EXPECT_EQ(LastRememberedCall().object, nullptr);
    EXPECT_EQ(LastRememberedCall().address, 0x2000u);
    EXPECT_FALSE(LastRememberedCall().language);
    EXPECT_EQ(LastExceptionObject(), &first);
    EXPECT_EQ(LastExceptionMessage(), "first message");
    RememberLastException(&second, 0, true);
    EXPECT_EQ(LastExceptionObject(), &second);
    EXPECT_EQ(LastExceptionAddress(), 0x2000u);
    EXPECT_EQ(LastExceptionMessage(), ""); // the message goes with its object
    EXPECT_EQ(LastRememberedCall().type, nullptr);

    const std::string longText(400, 'x');
    RememberLastException(&first, 0, true, nullptr, longText.c_str());
    EXPECT_EQ(LastExceptionMessage(), std::string(255, 'x'));
    // The report takes the processed exception's message whole, not the remembered cut copy.
    EXPECT_EQ(ReportMessageText(longText), longText);
    SetReportMessageOverride("told otherwise");
    EXPECT_EQ(ReportMessageText(longText), "told otherwise");
    SetReportMessageOverride("");
    EXPECT_EQ(ReportMessageText(longText), longText);
}

TEST(CrashStackEntryPoints, InactiveLibraryGivesNothing)
{
    EXPECT_EQ(SnapshotCallStack(), nullptr);
    std::vector<std::string> lines;
    FormatCallStackRows(SnapshotCallStack().get(), {"A", "B", "C", "D", "E", "F"}, lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(CallScryerLog("message", "EClass", "4198400|app.exe|Main||TMain.Run|12|3", true), 1);
    EXPECT_FALSE(RequestTerminate(1));
    EXPECT_FALSE(TerminateRequested());
    EXPECT_FALSE(IsThreadExcluded(1234));
    EXPECT_EQ(LocateSafecallHandler(), 0u);
}

// A program that sets its options at the start keeps running where the library is inactive (a
// module without an options block, or with a damaged one): it gets options that nothing reads,
// and the developer reads why on the debugger output, once.
std::vector<std::string> g_debuggerLines;

TEST(CrashStackEntryPoints, OptionsOfAnInactiveLibraryAreTheCallersAlone)
{
    FailureOutputReceivers receivers;
    receivers.DebuggerLine = [](const std::string& line) { g_debuggerLines.push_back(line); };
    SetFailureOutputReceivers(&receivers);
    TScryerModuleOptions& options = CurrentScryerLogOptions();
    options.SetHandlingOptions(HandlingOption::ReportHandledExceptions);
    options.SetLogFolder("C:\\nowhere");
    EXPECT_EQ(&CurrentScryerLogOptions(), &options);
    EXPECT_EQ(CurrentScryerLogOptions().HandlingOptions(), HandlingOptionSet{HandlingOption::ReportHandledExceptions});
    SetFailureOutputReceivers(nullptr);
    ASSERT_EQ(g_debuggerLines.size(), 1u);
    const std::string& text = g_debuggerLines[0];
    EXPECT_EQ(text.rfind("\r\nCannot use 'CurrentScryerLogOptions' function in module \"", 0), 0u) << text;
    EXPECT_NE(text.find("\" without activate ScryerLog.\r\nTo activate ScryerLog use the new IDE "
                        "\"Project/ScryerLog Options...\" menu."),
              std::string::npos);
}

TEST(CrashStackEntryPoints, HandlingSwitch)
{
    EXPECT_FALSE(HandlingActive());
    SetHandlingActive(true);
    EXPECT_TRUE(HandlingActive());
    SetHandlingActive(false);
    EXPECT_FALSE(HandlingActive());
}

} // namespace
} // namespace scryer
