// The library's own failures: guarded steps, warnings and the texts of the bug file.
#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/InternalError.h"
#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/RunGuardedStep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace scryer;

namespace {

// Filled by the receivers and the hook, and cleared in SetUp so each test sees only its own
// output.
std::vector<std::string> gLines;
std::vector<std::string> gBoxes;
std::vector<std::string> gHookCalls;

void CatchLine(const std::string& line) { gLines.push_back(line); }
int CatchBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    char f[16];
    std::snprintf(f, sizeof f, "%X", flags);
    gBoxes.push_back(caption + "|" + text + "|" + f);
    // Answering no ends the dialog flow after the first question.
    return kAnswerNo;
}
void CatchHook(const std::string& section) { gHookCalls.push_back(section); }

const FailureOutputReceivers kReceivers{CatchLine, CatchBox};

// Every setting touched here is process-wide, so SetUp and TearDown reset the receivers, the
// critical-error hook and the sending-dialog flag. SetUp also clears the last warning.
class InternalFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLines.clear();
        gBoxes.clear();
        gHookCalls.clear();
        SetFailureOutputReceivers(&kReceivers);
        SetCriticalErrorHook(nullptr);
        ResetLibraryWarning();
        SetSendingDialogOpen(false);
    }
    void TearDown() override
    {
        SetFailureOutputReceivers(nullptr);
        SetCriticalErrorHook(nullptr);
        SetSendingDialogOpen(false);
    }
};

void ThrowsObject() { throw std::runtime_error("50% broken"); }
void ThrowsIgnore() { throw EIgnoreException("let it pass"); }
// Throws a non-class value, to show that a guarded step passes it through untouched.
void ThrowsInt() { throw 42; }
void RunsWell() {}

// Formats an address as eight uppercase hex digits, the form RunGuardedStep appends to the section
// name.
std::string Hex8(void (*p)())
{
    char b[16];
    std::snprintf(b, sizeof b, "%8.8X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

TEST_F(InternalFailure, GuardedStepPassesIgnoredAndForeignExceptionsUnchanged)
{
    SetCriticalErrorHook(CatchHook);
    EXPECT_NO_THROW(RunGuardedStep(RunsWell, "ScryerLog.Init"));
    EXPECT_THROW(RunGuardedStep(ThrowsIgnore, "ScryerLog.Init"), EIgnoreException);
    try {
        RunGuardedStep(ThrowsInt, "ScryerLog.Init");
        ADD_FAILURE() << "no exception";
    } catch (int v) {
        EXPECT_EQ(v, 42);
    }
    // Neither the ignored exception nor the foreign int reaches the hook.
    EXPECT_TRUE(gHookCalls.empty());
}

TEST_F(InternalFailure, GuardedStepFailureGoesToTheHookAndEndsInTheSilentAbort)
{
    SetCriticalErrorHook(CatchHook);
    EXPECT_THROW(RunGuardedStep(ThrowsObject, "ScryerLog.Init"), EAbort);
    ASSERT_EQ(gHookCalls.size(), 1u);
    // The hook receives the section with the step function's address appended, for example
    // "ScryerLog.Init (Address: 0040ABCD)".
    EXPECT_EQ(gHookCalls[0], "ScryerLog.Init (Address: " + Hex8(ThrowsObject) + ")");
}

TEST_F(InternalFailure, GuardedStepWithoutHookRaisesTheCriticalErrorText)
{
    try {
        RunGuardedStep(ThrowsObject, "SHook.Init");
        ADD_FAILURE() << "no exception";
    } catch (const EAbort&) {
        ADD_FAILURE() << "abort without a hook";
    } catch (const orv::Exception& e) {
        EXPECT_STREQ(e.what(), "Critical error at: \"SHook.Init\"\r\nError: \"50% broken\".");
    }
}

TEST_F(InternalFailure, WarningsAreKeptWrittenAndShownOnlyForTransportsWhileSending)
{
    struct Case {
        TScryerLogErrorCode code;
        bool dialogOpen;
        bool box;
    };
    // A dialog appears only for the SMTP and web-tracker codes, and only while the sending dialog
    // is open. Every code is still stored and logged.
    const Case cases[] = {
        {eeEmailSMTPError, true, true},   {eeEmailSMTPError, false, false}, {eeWebTrakerError, true, true},
        {eeEmailShellError, true, false}, {eeShowError, true, false},
    };
    for (const auto& c : cases) {
        gBoxes.clear();
        gLines.clear();
        SetSendingDialogOpen(c.dialogOpen);
        ReportLibraryWarning(c.code, "cannot connect");
        EXPECT_EQ(LastWarningCode(), c.code);
        EXPECT_EQ(LastWarningText(), "cannot connect");
        ASSERT_EQ(gLines.size(), 1u);
        EXPECT_EQ(gLines[0], std::string("[WARNING] - Code: ") + ErrorCodeName(c.code) +
                                 " - Address: 00000000 - Message: \"cannot connect\"");
        EXPECT_EQ(gBoxes.size(), c.box ? 1u : 0u) << c.code;
        if (c.box) {
            EXPECT_EQ(gBoxes[0], "Error.|cannot connect|242010");
        }
    }
    // Clears the stored warning, so the code returns to eeNone and the text to empty.
    ResetLibraryWarning();
    EXPECT_EQ(LastWarningCode(), eeNone);
    EXPECT_EQ(LastWarningText(), "");
}

TEST_F(InternalFailure, FailureTextsNameTheContext)
{
    // Called with no active exception, the text falls back to a general message naming the
    // context.
    ReportFailure(eeShowError, "GUI");
    EXPECT_EQ(LastWarningText(), "General 'GUI' error.");
    try {
        throw std::runtime_error("no window");
    } catch (...) {
        ReportFailure(eeShowError, "Console");
    }
    EXPECT_EQ(LastWarningText(), "[Console] no window");
    try {
        throw 7;
    } catch (...) {
        // A non-class exception carries no message, so the same general text is produced.
        ReportFailure(eeShowError, "GUI");
    }
    EXPECT_EQ(LastWarningText(), "General 'GUI' error.");
}

TEST(InternalErrorTexts, BugFileLayout)
{
    AddressPlace place{0x00401234, 0x00400000, "host.exe", "Unit1", "TForm1", "Button1Click", "42", "12"};
    EXPECT_EQ(FormatAddressLine(place), "$00401234 - [00400000] host.exe - Unit1 - TForm1 - Button1Click - 42[12]");
    AddressPlace bare{0x7c801000, 0x7c800000, "kernel32.dll", "", "", "", "", ""};
    // A place with empty fields stops after the module name plus a space. Lines after the first
    // are indented 12 spaces so the frames line up under the "Call Stack: " label.
    EXPECT_EQ(FormatCallStackLines({place, bare}),
              "00 $00401234 - [00400000] host.exe - Unit1 - TForm1 - Button1Click - 42[12]\r\n"
              "            01 $7c801000 - [7c800000] kernel32.dll \r\n");
    const uint8_t bytes[] = {0x55, 0x8B, 0xEC};
    // Each byte is written as "$" and two uppercase hex digits, followed by a space.
    EXPECT_EQ(DumpText(bytes, 3), "$55 $8B $EC ");
    BugReport r{"Sat, 12 Dec 2026 08:05:09 +0000",
                "Microsoft Windows ",
                "$55 ",
                "SHook.Init",
                "",
                "addr",
                "EFoo",
                "msg",
                "00 ...\r\n"};
    EXPECT_EQ(BugText(r), "Version   : 6.0.14\r\nDate      : Sat, 12 Dec 2026 08:05:09 +0000\r\n"
                          "OS        : Microsoft Windows \r\nRAD       : GCC (mingw-w64, i686)\r\nDump      : $55 \r\n"
                          "Section   : SHook.Init\r\nLastExcept: \r\nAddress   : addr\r\nException : EFoo\r\n"
                          "Message   : msg\r\nCall Stack: 00 ...\r\n");
    // The address is padded to eight uppercase hex digits. Quotes inside the message are copied as
    // they are.
    EXPECT_EQ(InternalErrorLine("3", 0xABC, "50% \"x\""),
              "[ERROR] - Section: 3 - Address: 00000ABC - Message: \"50% \"x\"\"");
}

} // namespace
