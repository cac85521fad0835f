// Under Wine on an X display: a program carrying the library (its own options block, the library
// started as the program's step) faults in a thread of its own. The processing shows the detailed
// dialog with the report it built; the test's main thread finds the dialog by its caption, reads
// the General and Call Stack pages, photographs it with the library's capture and presses OK; the
// library ends the faulting thread with exit code 1 and the program goes on.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/Screenshot.h"
#include "tests/crash_report/scenarios/ScenarioRuns.h"
#include "tests/crash_report/ui/dialogs/PngDecode.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kCaption = "Error occurred";
constexpr int kOk = 102;
constexpr int kTab = 1000;
constexpr int kPageContent = 103;
// The library ends a secondary thread's unhandled fault so, after the report.
constexpr DWORD kUnhandledExitCode = 1;

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

// Wine draws the frames itself on a display without a window manager (set before the display
// driver starts).
const bool g_selfDecorated = [] {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\crash_carried_dialog_wine.exe\\X11 Driver", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const char value[] = "N";
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    RegCloseKey(key);
    return true;
}();

__attribute__((noinline)) int ReadThroughNull(volatile int* at) { return *at + 1; }
DWORD WINAPI FaultInThread(void*) { return DWORD(ReadThroughNull(nullptr)); }

HWND WaitForDialog(int milliseconds)
{
    return scenario::WindowWatch(GetCurrentProcessId()).WaitFor(kCaption, DWORD(milliseconds));
}

std::string WindowText(HWND window)
{
    const int length = int(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
    std::string text(size_t(length) + 1, '\0');
    SendMessageA(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
    text.resize(size_t(length));
    return text;
}

// The page the dialog shows: a child dialog of the tab control.
HWND CurrentPage(HWND dialog) { return FindWindowExA(GetDlgItem(dialog, kTab), nullptr, "#32770", nullptr); }

void ChooseTab(HWND dialog, int tab)
{
    HWND control = GetDlgItem(dialog, kTab);
    SendMessageA(control, TCM_SETCURSEL, WPARAM(tab), 0);
    NMHDR header{control, UINT_PTR(kTab), UINT(TCN_SELCHANGE)};
    SendMessageA(dialog, WM_NOTIFY, WPARAM(kTab), LPARAM(&header));
}

std::string ShotPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    if (GetEnvironmentVariableA("SCRYER_DIALOG_SHOTS", folder, MAX_PATH) == 0)
        GetTempPathA(MAX_PATH, folder);
    std::string path = folder;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + name;
}

void Photograph(HWND dialog, const std::string& name)
{
    for (int i = 0; i < 30 && GetForegroundWindow() != dialog; ++i) {
        SetForegroundWindow(dialog);
        Sleep(100);
    }
    Sleep(300);
    scryer::ScreenshotInputs inputs;
    inputs.SendOptions = scryer::SendOption::ActiveWindowOnly;
    ASSERT_TRUE(scryer::CaptureScreenshot(inputs));
    const std::string path = ShotPath(name);
    DeleteFileA(path.c_str());
    scryer::SaveScreenshotPng(path);
    scryer::ReleaseScreenshot();
    std::ifstream in(path, std::ios::binary);
    const auto png = pngtest::DecodePng({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_EQ(png.Error, "") << path;
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(png.Width, uint32_t(r.right - r.left));
    EXPECT_EQ(png.Height, uint32_t(r.bottom - r.top));
}

TEST(CarriedDialog, ProcessingShowsTheDetailedDialogWithTheReportAndGoesOnAfterOk)
{
    ASSERT_TRUE(g_selfDecorated);
    ASSERT_TRUE(g_steps.Start());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(3);
    options.SetDialogOptions(options.DialogOptions() | scryer::DialogOption::OpenDetailed);
    options.SetDialogAutoCloseSeconds(0);
    options.SetInitialTab(0);
    options.SetReportSections(options.ReportSections().Without(scryer::ReportSection::AskStepsToReproduce));
    // This thread runs on while the dialog is up.
    options.SetHandlingOptions(options.HandlingOptions().Without(scryer::HandlingOption::SuspendLibraryThreads |
                                                                 scryer::HandlingOption::SuspendSystemThreads));
    options.SetMailDelivery(0);
    options.SetWebDelivery(0);
    options.SetSendOptions({});
    options.SetWriteLog(0);
    options.SetLogFolder(temp);
    options.EndChange();

    HANDLE thread = CreateThread(nullptr, 0, FaultInThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    HWND dialog = WaitForDialog(30000);
    ASSERT_NE(dialog, nullptr) << "no dialog";
    Sleep(300);

    HWND general = CurrentPage(dialog);
    ASSERT_NE(general, nullptr);
    const std::string header = WindowText(GetDlgItem(general, kPageContent));
    EXPECT_NE(header.find("EAccessViolation"), std::string::npos) << header;
    EXPECT_NE(header.find("Access violation at address"), std::string::npos) << header;
    Photograph(dialog, "scryer-dialog-detailed.png");

    ChooseTab(dialog, 1);
    Sleep(300);
    HWND stack = CurrentPage(dialog);
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(stack, general);
    const LRESULT rows = SendMessageA(GetDlgItem(stack, kPageContent), LVM_GETITEMCOUNT, 0, 0);
    EXPECT_GT(rows, 1) << "call stack rows";
    Photograph(dialog, "scryer-dialog-detailed-call-stack.png");
    ChooseTab(dialog, 0);
    Sleep(200);

    PostMessageA(dialog, WM_COMMAND, kOk, 0);
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, kUnhandledExitCode);
    EXPECT_FALSE(IsWindow(dialog));
    g_steps.End();
}

} // namespace
