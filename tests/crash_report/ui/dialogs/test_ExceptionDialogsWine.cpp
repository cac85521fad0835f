// Under Wine on an X display: the exception dialogs shown by ShowExceptionDialog on a worker thread
// (as central processing shows them) and driven from the test's thread, found by their caption.
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/SettingsAccess.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/ui/DialogCommon.h"
#include "crash_report/ui/ExceptionDialog.h"
#include "crash_report/ui/ExceptionDialogLayout.h"
#include "crash_report/ui/ExceptionDialogState.h"
#include "crash_report/ui/Screenshot.h"
#include "crash_report/ui/TabPageFactory.h"
#include "tests/crash_report/ui/dialogs/PngDecode.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace scryer {
namespace {

// Caption shared by the detailed dialog, the send-report dialog and the message box. MatchDialog
// compares it exactly against a window's text, so any change to the caption in the library breaks
// every lookup.
constexpr const char* kCaption = "Error occurred";
// Message that SetUp stores before every test. The layout test makes it three lines long. The
// first test compares control 101 against it when the tab is hidden, and the send-report test
// compares control 103.
const std::string kMessage = "Access violation at address 0040A1B2 in module 'demo.exe'. Read of address 00000000.";
// Header given to KeepReportText. Its "3.3 Email: " line ends empty, so the send-report tests can
// look for the typed address written in right after the colon.
const std::string kHeader = "Application:\r\n------------\r\n  1.1 Start Date : Sat, 12 Dec 2026\r\n\r\n"
                            "User:\r\n-----\r\n  3.1 Name : tester\r\n  3.3 Email: \r\n";
// The "Call Stack Information:" heading marks the point that the request tests check "Request:" is
// placed before.
const std::string kReport = kHeader + "\r\nCall Stack Information:\r\n";

// The dialogs' options these tests use: the defaults, with the Help button, and expanded at once.
constexpr DialogOptionSet kOffered = kDefaultDialogOptions;
// Adds the Help button (control 105) to the defaults.
constexpr DialogOptionSet kHelp = kOffered | DialogOption::HelpShown;
// With OpenDetailed the dialog opens with its tab showing and the Details caption reading "<<
// &Details", as the "help, opens detailed" case expects.
constexpr DialogOptionSet kHelpDetailed = kHelp | DialogOption::OpenDetailed;
// Sections that also ask for steps to reproduce; with them the send-report dialog shows the
// request edit, control 109.
constexpr ReportSectionSet kAskSteps = kDefaultReportSections | ReportSection::AskStepsToReproduce;

// Drains and dispatches this thread's queue, then sleeps 10 ms, until the time has passed. The
// wait lasts at least the given time and ends at the first check after the deadline. The tests
// mostly use it as a delay that gives the dialog's thread time to react.
void Pump(int milliseconds)
{
    const DWORD until = GetTickCount() + DWORD(milliseconds);
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() < until);
}

// Reads the whole file as raw bytes. A missing file leaves the stream failed, so both iterators
// compare equal at once and the vector is empty.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Carries the search's input and result through the LPARAM of EnumWindows. `except` lets a search
// skip a dialog already known, and `found` stays null when nothing matches.
struct DialogSearch {
    const char* caption;
    HWND except;
    HWND found;
};

// Accepts a top-level window only when all of these hold: this process owns it, it is not the
// excluded window, it is visible, its class is the standard dialog class "#32770", and its caption
// equals the wanted one exactly. Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchDialog(HWND window, LPARAM data)
{
    auto* s = reinterpret_cast<DialogSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Window text longer than the buffer is cut short, so only captions under 256 characters can
    // match.
    char text[256] = {}, type[64] = {};
    GetClassNameA(window, type, sizeof(type));
    GetWindowTextA(window, text, sizeof(text));
    if (process == GetCurrentProcessId() && window != s->except && IsWindowVisible(window) &&
        std::string(type) == "#32770" && std::string(text) == s->caption) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Returns null when no window of this process matches. The test thread calls it while the dialogs
// live on the worker thread.
HWND FindOwnDialog(const char* caption, HWND except = nullptr)
{
    DialogSearch search{caption, except, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The dialog's thread has finished setting it up and has painted it: a message sent to it is only
// answered from its message loop, and painting is done once nothing is left to update.
bool Settled(HWND dialog, int milliseconds = 8000)
{
    // SendMessageTimeout returns only once the dialog's thread has answered WM_NULL from its loop.
    // A zero return means the thread was still busy, or hung, when the time ran out.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, UINT(milliseconds), &answer))
        return false;
    const DWORD until = GetTickCount() + DWORD(milliseconds);
    // A non-zero GetUpdateRect means part of the window still waits to be painted. The deadline
    // starts after the send, so the worst case is about twice `milliseconds`.
    while (GetUpdateRect(dialog, nullptr, FALSE) && GetTickCount() < until)
        Sleep(10);
    // The dialog can be destroyed while it is being waited for, for instance when a handler closes
    // it.
    return IsWindow(dialog) != FALSE;
}

// Polls every 20 ms. Once a match is found it returns that window if it settles and null
// otherwise, without searching again. The veto test passes the first dialog as `except` so that
// only a newer window counts.
HWND WaitForDialog(const char* caption, int milliseconds = 8000, HWND except = nullptr)
{
    const DWORD until = GetTickCount() + DWORD(milliseconds);
    do {
        if (HWND found = FindOwnDialog(caption, except))
            return Settled(found) ? found : nullptr;
        Sleep(20);
    } while (GetTickCount() < until);
    return nullptr;
}

std::string Text(HWND window)
{
    // Texts longer than 511 characters come back cut short; the messages compared here fit.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// False both for a hidden control and for an id the dialog lacks, because GetDlgItem then gives
// null and IsWindowVisible of null is FALSE. A control under a hidden parent also reads as hidden.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool Checked(HWND dialog, int id) { return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Maps the screen rectangle into the dialog's client coordinates by treating the RECT as two
// POINTs. The result can then be compared with the layout arithmetic, which works in client space.
RECT ChildRect(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Turns edges into left, top, width and height. For example {10, 20, 110, 45} becomes {10, 20,
// 100, 25}.
LayoutRect AsLayout(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// File where the dialog keeps its placement under [Coordinates] and the address under [User].
// SetUp and the email tests delete it so each run starts without stored values.
std::string IniPath() { return ScryerUserFolder() + "\\ScryerLog.ini"; }

std::string ShotPath(const std::string& name)
{
    // SCRYER_DIALOG_SHOTS names a folder to keep the pictures in (the documentation's).
    char folder[MAX_PATH] = {};
    // A zero return means the variable is unset (or could not be read), and the system's temporary
    // folder is used instead.
    if (GetEnvironmentVariableA("SCRYER_DIALOG_SHOTS", folder, MAX_PATH) == 0)
        GetTempPathA(MAX_PATH, folder);
    std::string path = folder;
    // Adds the separator only when it is missing. For example "C:\shots" plus
    // "scryer-message-box.png" gives "C:\shots\scryer-message-box.png".
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + name;
}

// The library's own capture of the dialog (the foreground window) as a PNG; checks that it decodes
// to the dialog's size.
void Photograph(HWND dialog, const std::string& name)
{
    // Photographed active. The foreground is the desktop's, shared with every other program on it
    // (the dialog before this one handing it back, other programs' windows): the capture is taken
    // again until it is of this dialog.
    RECT bounds;
    GetWindowRect(dialog, &bounds);
    // The window's edges in screen coordinates, compared with the area the capture reports.
    const ScreenRect wanted{bounds.left, bounds.top, bounds.right, bounds.bottom};
    ScreenshotInputs inputs;
    inputs.SendOptions = SendOption::ActiveWindowOnly;
    bool ofTheDialog = false;
    // Up to 100 tries. Each try where the dialog is not in the foreground waits 50 ms, so a dialog
    // that never comes forward fails after roughly five seconds plus capture times.
    for (int i = 0; i < 100 && !ofTheDialog; ++i) {
        if (GetForegroundWindow() != dialog) {
            SetForegroundWindow(dialog);
            Pump(50);
            continue;
        }
        // A failed ASSERT here returns only from this helper. The calling test goes on and closes
        // the dialog itself.
        ASSERT_TRUE(Settled(dialog));
        ASSERT_TRUE(CaptureScreenshot(inputs));
        // A capture counts only if its area equals the window's rectangle and the dialog is still
        // in the foreground afterwards. Otherwise the capture is released before the next try.
        ofTheDialog = ScreenshotArea() == wanted && GetForegroundWindow() == dialog;
        if (!ofTheDialog)
            ReleaseScreenshot();
    }
    ASSERT_TRUE(ofTheDialog) << name << ": the dialog never stayed in the foreground for its picture";
    const std::string path = ShotPath(name);
    // The old file is deleted first, so a picture left from an earlier run cannot pass the decode
    // check if saving fails.
    DeleteFileA(path.c_str());
    SaveScreenshotPng(path);
    ReleaseScreenshot();
    // The decoded size must equal the size from GetWindowRect, frame and caption included, not the
    // client area.
    const auto png = pngtest::DecodePng(ReadFileBytes(path));
    ASSERT_EQ(png.Error, "") << path;
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(png.Width, uint32_t(r.right - r.left)) << name;
    EXPECT_EQ(png.Height, uint32_t(r.bottom - r.top)) << name;
}

// Without a window manager on the test display nobody would draw the frames and captions: Wine
// draws them itself when told that no manager looks after this program's windows. Set before the
// display driver starts (a static initialiser) and kept for this program only.
const bool g_selfDecorated = [] {
    // The key sits under the program's executable name, crash_dialogs_wine.exe, so the settings
    // apply only while the tests run under that name. If the key cannot be created the tests run
    // anyway with the display's default behaviour.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\crash_dialogs_wine.exe\\X11 Driver", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // `sizeof(value)` counts the terminating null, as REG_SZ data expects.
    const char value[] = "N";
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    RegCloseKey(key);
    return true;
}();

// Each test starts ShowExceptionDialog on `worker_` through Show, finds the window from the test's
// thread, drives it with messages, and joins through Ended. All dialog inputs and outputs pass
// through the process-wide DialogState() and `options_`, so SetUp resets them before every test.
class ExceptionDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        // The state is shared across tests, so every field that a test or the dialog changes is
        // set back here. The style is 3, one exception has been processed, sending and the
        // screenshot are chosen, and the report is not a duplicate.
        ExceptionDialogState& s = DialogState();
        s.Options = &options_;
        s.ExceptionMessage = kMessage;
        s.CurrentDialogStyle = 3;
        s.SendReportChosen = true;
        s.AttachScreenshot = true;
        s.CopyReportToClipboard = false;
        s.TerminateRequested = false;
        s.DialogReshown = false;
        s.ReportIsDuplicate = false;
        s.ProcessedExceptionCount = 1;
        // Mail delivery 1 makes the send and screenshot boxes visible, as the first test's default
        // cases show.
        options_.SetMailDelivery(1);
        // The send-report dialog writes the address and request into the report texts, so each
        // test starts from the plain header and report.
        KeepReportText(kHeader, kReport);
        DeleteFileA(IniPath().c_str());
        // Clears handlers a previous test may have set, so no ExceptionAction or CustomButtonClick
        // fires unasked.
        SetDialogEventRoutines({});
        // The counters are static so that the capture-less handler lambdas can reach them; they
        // are reset here per test.
        actions_ = 0;
        vetoes_ = 0;
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a dialog or an "Error." box open. Up to 50 rounds of 100 ms
        // cancel the dialog and confirm the box. The join after them waits with no limit if
        // neither closes.
        if (worker_.joinable()) {
            // A dialog left open: close whatever is there, then wait.
            for (int i = 0; i < 50 && !done_; ++i) {
                if (HWND d = FindOwnDialog(kCaption))
                    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                if (HWND b = FindOwnDialog("Error."))
                    PostMessageA(b, WM_COMMAND, IDOK, 0);
                Sleep(100);
            }
            worker_.join();
        }
        // `options_` dies with the fixture, so the shared state must not keep pointing at it.
        DialogState().Options = nullptr;
        SetDialogEventRoutines({});
    }
    // The style is written before the thread starts, so ShowExceptionDialog reads the new one.
    // `worker_` must not be joinable here: assigning to a joinable std::thread calls
    // std::terminate. Every Show therefore needs an Ended, or the TearDown join, before the next
    // one.
    void Show(uint8_t style, bool firstShow = true)
    {
        DialogState().CurrentDialogStyle = style;
        done_ = false;
        worker_ = std::thread([this, firstShow] {
            ShowExceptionDialog(firstShow);
            // Set only after ShowExceptionDialog returns. Ended and the veto test read it to tell
            // whether the whole show has ended, not just one window.
            done_ = true;
        });
    }
    // Waits for the show to end; false on time-out.
    bool Ended(int milliseconds = 5000)
    {
        const DWORD until = GetTickCount() + DWORD(milliseconds);
        while (!done_ && GetTickCount() < until)
            Sleep(10);
        if (!done_)
            return false;
        worker_.join();
        return true;
    }
    static void Command(HWND dialog, int id)
    {
        // SendMessage blocks until the dialog's thread has handled the click, so the dialog has
        // reacted when this returns. The control's handle goes in lParam, as a real BN_CLICKED
        // carries it.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static void Check(HWND dialog, int id, bool on)
    {
        // BM_SETCHECK only changes the box and sends no click notification, so the dialog sees the
        // new state only when it reads the boxes.
        SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // Esc as the user presses it: a key to the focused control, turned into IDCANCEL by the dialog.
    static void PressEscape(HWND dialog)
    {
        // The key messages are posted to OK's control (102), so they pass through the dialog
        // thread's own message loop, where keys are handled. A sent message would go straight to
        // the window procedure and skip that loop.
        HWND focus = GetDlgItem(dialog, 102);
        PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }

    // The dialog reads and writes these options through DialogState().Options. The command test
    // reads the written SendChecked and ScreenshotChecked bits back from here.
    TScryerModuleOptions options_;
    std::thread worker_;
    // Atomic because the worker writes it while the test's thread polls it.
    std::atomic<bool> done_{false};
    // Counts handler calls: ExceptionAction in the veto test and CustomButtonClick in the Help
    // test.
    static inline std::atomic<int> actions_{0};
    static inline std::atomic<int> vetoes_{0};
};

// --- the detailed dialog (SL_DIALOG)

TEST_F(ExceptionDialogs, DetailedDialogShowsWhatIsOffered)
{
    // Each row gives the inputs (mail delivery, terminate action, options, processed count,
    // duplicate, reshown, attach), then what should show. Comparing rows: with the same defaults,
    // count 3 hides the Restart button and count 4 shows it. Action 1 captions it "&Terminate" and
    // action 2 "&Restart". A duplicate report hides the send and screenshot boxes. Mail 0 hides
    // both boxes, the Help button and Details, but the send box stays checked.
    struct Case {
        const char* name;
        uint8_t mail, terminateAction;
        DialogOptionSet dialogOptions;
        int32_t count;
        bool duplicate, reshown, attach;
        // expected
        bool terminate, details, help, send, screenshot, clipboard, sendChecked, screenshotEnabled, tab;
        const char* terminateText;
        const char* detailsText;
    } cases[] = {
        {"defaults, third exception", 1, 2, kOffered, 3, false, false, true, false, true, false, true, true, true, true,
         true, false, "&Restart", "&Details >>"},
        {"fourth exception: Restart", 1, 2, kOffered, 4, false, false, true, true, true, false, true, true, true, true,
         true, false, "&Restart", "&Details >>"},
        {"Terminate action", 1, 1, kOffered, 4, false, false, true, true, true, false, true, true, true, true, true,
         false, "&Terminate", "&Details >>"},
        {"help, opens detailed", 1, 0, kHelpDetailed, 9, false, false, true, false, true, true, true, true, true, true,
         true, true, "&Restart", "<< &Details"},
        {"duplicate report", 1, 2, kOffered, 1, true, false, true, false, true, false, false, false, true, true, true,
         false, "&Restart", "&Details >>"},
        {"no delivery, no clipboard, no details", 0, 2,
         kOffered.Without(DialogOption::ClipboardShown | DialogOption::DetailsShown), 1, false, false, true, false,
         false, false, false, false, false, true, true, false, "&Restart", "&Details >>"},
        {"reshown: expanded, no Details", 1, 2, kOffered, 1, false, true, true, false, false, false, true, true, true,
         true, true, true, "&Restart", "<< &Details"},
        {"send box unchecked disables the screenshot box", 1, 2, kOffered.Without(DialogOption::SendChecked), 1, false,
         false, true, false, true, false, true, true, true, false, false, false, "&Restart", "&Details >>"},
    };
    // Each case is a whole show. OK ends it before the next case sets the options and state again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_.SetMailDelivery(c.mail);
        options_.SetTerminateAction(c.terminateAction);
        options_.SetDialogOptions(c.dialogOptions);
        DialogState().ProcessedExceptionCount = c.count;
        DialogState().ReportIsDuplicate = c.duplicate;
        DialogState().DialogReshown = c.reshown;
        DialogState().AttachScreenshot = c.attach;
        DialogState().SendReportChosen = true;
        Show(3);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(Visible(d, 102));
        EXPECT_EQ(Text(GetDlgItem(d, 102)), "&OK");
        EXPECT_EQ(Visible(d, 103), c.terminate);
        EXPECT_EQ(Text(GetDlgItem(d, 103)), c.terminateText);
        EXPECT_EQ(Visible(d, 104), c.details);
        EXPECT_EQ(Text(GetDlgItem(d, 104)), c.detailsText);
        EXPECT_EQ(Visible(d, 105), c.help);
        EXPECT_EQ(Visible(d, 3000), c.send);
        EXPECT_EQ(Visible(d, 4000), c.screenshot);
        EXPECT_EQ(Visible(d, 5000), c.clipboard);
        EXPECT_EQ(Checked(d, 3000), c.sendChecked);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 4000)) != FALSE, c.screenshotEnabled);
        EXPECT_FALSE(Checked(d, 5000));
        EXPECT_EQ(Visible(d, 1000), c.tab);
        // With the tab showing, the message control holds the fixed introduction; without it, the
        // control holds the exception message itself.
        EXPECT_EQ(Text(GetDlgItem(d, 101)),
                  c.tab ? "An error has occurred during program execution.\r\nPlease read the following information for "
                          "further details."
                        : kMessage);
        EXPECT_EQ(Text(GetDlgItem(d, 3000)), "&Send this error via Internet");
        // Every end resets the style to 0, which the last check of each case relies on.
        Command(d, 102);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(DialogState().CurrentDialogStyle, 0);
    }
}

TEST_F(ExceptionDialogs, DetailedDialogCommandsSetTheChoices)
{
    // Expected values for the two option bits the dialog writes back on closing; the other option
    // bits are not checked.
    const DialogOptionSet send = DialogOption::SendChecked, both = send | DialogOption::ScreenshotChecked;
    // Boxes are set, then one way of ending is taken. The rows show that Esc and the close box
    // clear the send choice and the clipboard copy, but still store the send box in SendChecked.
    // The screenshot box sets AttachScreenshot and ScreenshotChecked on every ending. Only Restart
    // sets TerminateRequested.
    struct Case {
        const char* name;
        int command; // 0: Esc key, -1: WM_CLOSE
        bool sendBox, screenshotBox, clipboardBox;
        bool sendChosen, copy, attach, terminate;
        DialogOptionSet bitsAfter; // of SendChecked and ScreenshotChecked
    } cases[] = {
        {"Esc clears send and clipboard", 0, true, true, true, false, false, true, false, both},
        {"close box as Esc", -1, true, false, true, false, false, false, false, send},
        {"OK keeps the boxes", 102, true, true, true, true, true, true, false, both},
        {"OK with boxes cleared", 102, false, false, false, false, false, false, false, {}},
        {"Restart", 103, true, false, false, true, false, false, true, send},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case because the previous case's ending rewrote SendChecked and
        // ScreenshotChecked in these options.
        options_.SetDialogOptions(kOffered);
        // With four exceptions the Restart button (103) is shown, so the "Restart" row can click
        // it.
        DialogState().ProcessedExceptionCount = 4;
        DialogState().TerminateRequested = false;
        DialogState().SendReportChosen = true;
        Show(3);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        Check(d, 3000, c.sendBox);
        Check(d, 4000, c.screenshotBox);
        Check(d, 5000, c.clipboardBox);
        // Esc goes through the key path and the close box through a posted WM_CLOSE. Both must end
        // the show as IDCANCEL does.
        if (c.command == 0)
            PressEscape(d);
        else if (c.command < 0)
            PostMessageA(d, WM_CLOSE, 0, 0);
        else
            Command(d, c.command);
        ASSERT_TRUE(Ended());
        const ExceptionDialogState& s = DialogState();
        EXPECT_EQ(s.CurrentDialogStyle, 0);
        EXPECT_EQ(s.SendReportChosen, c.sendChosen);
        EXPECT_EQ(s.CopyReportToClipboard, c.copy);
        EXPECT_EQ(s.AttachScreenshot, c.attach);
        EXPECT_EQ(s.TerminateRequested.load(), c.terminate);
        const DialogOptionSet after = options_.DialogOptions();
        EXPECT_EQ(after.Has(DialogOption::SendChecked), c.bitsAfter.Has(DialogOption::SendChecked));
        EXPECT_EQ(after.Has(DialogOption::ScreenshotChecked), c.bitsAfter.Has(DialogOption::ScreenshotChecked));
    }
}

TEST_F(ExceptionDialogs, VetoedRestartShowsTheDialogAgain)
{
    DialogEventRoutines events;
    // Returning false vetoes the action. The first call sees `actions_` at 1 and vetoes; the
    // second sees 2 and allows it.
    events.ExceptionAction = [](int code, bool execute) {
        ++actions_;
        EXPECT_EQ(code, kActionTerminate);
        EXPECT_TRUE(execute);
        return actions_ > 1; // the first one is vetoed
    };
    SetDialogEventRoutines(events);
    DialogState().ProcessedExceptionCount = 4;
    Show(3);
    HWND first = WaitForDialog(kCaption);
    ASSERT_NE(first, nullptr);
    Command(first, 103);
    // After the veto the same show puts up a new window, so the first handle is excluded and
    // `done_` must still be false.
    HWND second = WaitForDialog(kCaption, 5000, first);
    ASSERT_NE(second, nullptr) << "not shown again after the veto";
    EXPECT_FALSE(done_.load());
    Command(second, 103);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(actions_, 2);
    // Set only by the allowed second Restart.
    EXPECT_TRUE(DialogState().TerminateRequested);
    EXPECT_EQ(DialogState().CurrentDialogStyle, 0);
}

TEST_F(ExceptionDialogs, HelpRaisesTheCustomButtonEventWhichMayClose)
{
    DialogEventRoutines events;
    // The first click returns false and the dialog stays open; the second returns true and ends
    // the show.
    events.CustomButtonClick = [](uintptr_t) { return ++actions_ > 1; };
    SetDialogEventRoutines(events);
    options_.SetDialogOptions(kHelp);
    Show(3);
    HWND d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    Command(d, 105);
    // The click was sent, so the handler has already run. The wait gives a close, if one had been
    // asked for, time to finish.
    Pump(100);
    EXPECT_FALSE(done_.load()) << "the handler did not ask to close";
    Command(d, 105);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(actions_, 2);
}

// The controls are where the sizing arithmetic puts them, and the compact form keeps the button
// row and the check boxes off the message whatever the bottom area.
TEST_F(ExceptionDialogs, LayoutFollowsTheArithmetic)
{
    // `bottom` only names the case in the trace. The mail and option bits decide which boxes show:
    // none, the clipboard box only, or all three with mail delivery.
    struct Form {
        uint8_t mail;
        DialogOptionSet options;
        int bottom;
    } forms[] = {
        {0,
         kOffered.Without(DialogOption::SendChecked | DialogOption::ScreenshotChecked | DialogOption::ClipboardShown),
         0},
        {0, kOffered.Without(DialogOption::SendChecked | DialogOption::ScreenshotChecked), 20},
        {1, kOffered, 34}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.bottom);
        options_.SetMailDelivery(f.mail);
        options_.SetDialogOptions(f.options);
        // A three-line message makes the message control taller, so any overlap with the boxes or
        // the button row would show.
        DialogState().ExceptionMessage = kMessage + "\r\nSecond line of the message.\r\nThird line.";
        Show(3);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        const LayoutRect message = AsLayout(ChildRect(d, 101)), ok = AsLayout(ChildRect(d, 102));
        RECT client;
        GetClientRect(d, &client);
        EXPECT_FALSE(Overlap(message, ok));
        // Hidden boxes are skipped, so only the boxes a form shows must stay clear of the message
        // and OK and inside the client area.
        for (int id : {3000, 4000, 5000}) {
            if (!Visible(d, id))
                continue;
            const LayoutRect box = AsLayout(ChildRect(d, id));
            EXPECT_FALSE(Overlap(box, message)) << id;
            EXPECT_FALSE(Overlap(box, ok)) << id;
            EXPECT_LE(box.Bottom(), client.bottom) << id;
        }
        EXPECT_LE(ok.Bottom(), client.bottom);
        Command(d, 102);
        ASSERT_TRUE(Ended());
    }

    // The detailed form at several sizes.
    DialogState().ExceptionMessage = kMessage;
    options_.SetMailDelivery(1);
    options_.SetDialogOptions(kHelpDetailed);
    DialogState().ProcessedExceptionCount = 4;
    Show(3);
    HWND d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    // OK's font is selected into the dialog's DC, so the caption widths are measured as the dialog
    // measures them. The old font is put back before the DC is released.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetDlgItem(d, 102), WM_GETFONT, 0, 0));
    HDC dc = GetDC(d);
    HGDIOBJ old = SelectObject(dc, font);
    auto width = [&](const std::string& t) {
        SIZE s{};
        GetTextExtentPoint32A(dc, t.data(), int(t.size()), &s);
        return int(s.cx);
    };
    // The expected button width comes from the same helper the dialog uses, fed with all five
    // captions measured in that font.
    const int buttonWidth = DetailsButtonWidth({"&OK", "&Terminate", "&Restart", "&Details", "&Help"}, width);
    SelectObject(dc, old);
    ReleaseDC(d, dc);
    // After each resize the whole expected layout is recomputed from the new client size. So the
    // check covers the arithmetic at three sizes, not fixed numbers.
    for (auto [w, h] : {std::pair{800, 600}, {640, 480}, {1000, 700}}) {
        SetWindowPos(d, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
        Pump(100);
        RECT client;
        GetClientRect(d, &client);
        DetailsLayoutInput in;
        // Inputs match this show: mail 1 gives a bottom area of 34, kHelpDetailed opens it
        // expanded with Help, and a count of 4 shows the Terminate/Restart button.
        in.ClientWidth = client.right;
        in.ClientHeight = client.bottom;
        in.ButtonWidth = buttonWidth;
        in.BottomArea = 34;
        in.Detailed = in.TerminateShown = in.HelpShown = in.DetailsShown = in.ClipboardShown = true;
        const DetailsLayout expected = DetailsDialogLayout(in);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        EXPECT_EQ(AsLayout(ChildRect(d, 1000)), expected.Tab);
        EXPECT_EQ(AsLayout(ChildRect(d, 101)), expected.Message);
        EXPECT_EQ(AsLayout(ChildRect(d, 102)), expected.Ok);
        EXPECT_EQ(AsLayout(ChildRect(d, 103)), expected.Terminate);
        EXPECT_EQ(AsLayout(ChildRect(d, 104)), expected.Details);
        EXPECT_EQ(AsLayout(ChildRect(d, 105)), expected.Help);
        EXPECT_EQ(AsLayout(ChildRect(d, 3000)), expected.Send);
        EXPECT_EQ(AsLayout(ChildRect(d, 5000)), expected.Clipboard);
        EXPECT_EQ(AsLayout(ChildRect(d, 4000)), expected.Screenshot);
    }
    // The detailed form's placement is kept for the next time.
    SetWindowPos(d, nullptr, 30, 40, 700, 500, SWP_NOZORDER);
    Pump(100);
    Command(d, 102);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(ReadIniText("ScryerLog.ini", "Coordinates", "Width", ""), "700");
    // The height is stored without the bottom area: a 500-pixel window gives 466. The centring
    // check further down uses the same 466.
    EXPECT_EQ(ReadIniText("ScryerLog.ini", "Coordinates", "Height", ""), std::to_string(500 - 34));
    EXPECT_EQ(ReadIniText("ScryerLog.ini", "Coordinates", "Left", ""), "30");
    EXPECT_EQ(ReadIniText("ScryerLog.ini", "Coordinates", "Top", ""), "40");
    EXPECT_EQ(ReadIniText("ScryerLog.ini", "Coordinates", "WindowsState", ""), "1");

    // The next show restores the placement, adding the 34-pixel bottom area back to the stored 466
    // to give a height of 500.
    Show(3);
    d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    RECT r;
    GetWindowRect(d, &r);
    EXPECT_EQ(AsLayout(r), (LayoutRect{30, 40, 700, 500}));
    Command(d, 102);
    ASSERT_TRUE(Ended());

    // Stored off the screen: centred in the work area.
    WriteIniText("ScryerLog.ini", "Coordinates", "Left", "5000");
    Show(3);
    d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    GetWindowRect(d, &r);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(r.left, work.left + (work.right - work.left - 700) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top - 466) / 2);
    Command(d, 102);
    ASSERT_TRUE(Ended());
}

TEST_F(ExceptionDialogs, DetailsButtonSwitchesTheFormAndTabsShowPages)
{
    // Static so that the CreatePage lambda needs no capture. It records each page number in the
    // order of creation.
    static std::vector<int> created;
    created.clear();
    TabPageRoutines pages;
    pages.CreatePage = [](int page, uintptr_t tab) {
        created.push_back(page);
        // Each page is a small STATIC child of the tab control, so every page that is shown has a
        // real window.
        return reinterpret_cast<uintptr_t>(CreateWindowExA(0, "STATIC", "page", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                                           reinterpret_cast<HWND>(tab), nullptr, nullptr, nullptr));
    };
    SetTabPageRoutines(pages);
    // These sections give four tabs. With them, page numbers run two above tab indexes: initial
    // tab 4 selects index 2, and index 3 gives page 5.
    options_.SetReportSections(ReportSection::AssemblerAndCpu); // General, Call Stack, Assembler, CPU
    options_.SetInitialTab(4);
    Show(3);
    HWND d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    HWND tab = GetDlgItem(d, 1000);
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2) << "the Assembler page's tab";
    // The compact form keeps the tab hidden until Details is pressed.
    EXPECT_FALSE(Visible(d, 1000));
    Command(d, 104);
    Pump(100);
    EXPECT_TRUE(Visible(d, 1000));
    EXPECT_EQ(Text(GetDlgItem(d, 104)), "<< &Details");
    // Choosing the CPU tab shows page 5.
    SendMessageA(tab, TCM_SETCURSEL, 3, 0);
    NMHDR change{tab, 1000, UINT(TCN_SELCHANGE)};
    SendMessageA(d, WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&change));
    Command(d, 104);
    Pump(100);
    EXPECT_FALSE(Visible(d, 1000));
    EXPECT_EQ(Text(GetDlgItem(d, 104)), "&Details >>");
    Command(d, 102);
    ASSERT_TRUE(Ended());
    // Only the pages that were shown are created, each once, in the order they were shown;
    // General's and Call Stack's never are.
    EXPECT_EQ(created, (std::vector<int>{4, 5}));
    SetTabPageRoutines({});
}

// --- auto-close

TEST_F(ExceptionDialogs, AutoCloseActsAsEscAndInputRestartsTheCount)
{
    // Only lower bounds on time: a busy machine makes the dialog close later, never sooner.
    constexpr DWORD kPeriod = 2000;
    // Two seconds before the dialog closes itself with no input.
    options_.SetDialogAutoCloseSeconds(int(kPeriod / 1000));
    for (bool press : {false, true}) {
        SCOPED_TRACE(press ? "keys for two periods" : "idle");
        DialogState().SendReportChosen = true;
        Show(3);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        const DWORD start = GetTickCount();
        DWORD lastInput = start;
        if (press) {
            // A key every quarter period, to the focused OK button (the message filter sees it),
            // for twice the period: without the restarts the dialog would be gone half way.
            while (GetTickCount() - start < 2 * kPeriod) {
                PostMessageA(GetDlgItem(d, 102), WM_KEYDOWN, VK_SHIFT, 0x002A0001);
                PostMessageA(GetDlgItem(d, 102), WM_KEYUP, VK_SHIFT, 0xC02A0001);
                lastInput = GetTickCount();
                ASSERT_TRUE(IsWindowVisible(d)) << "closed " << lastInput - start << " ms after showing despite the keys";
                Sleep(kPeriod / 4);
            }
            ASSERT_TRUE(IsWindowVisible(d));
        }
        // Ending hides the dialog at once; the system takes its time to destroy it.
        while (IsWindowVisible(d) && GetTickCount() - lastInput < 30000)
            Sleep(10);
        // Time from the last key to the dialog hiding, which must be at least the period less 500
        // ms. For example, a last key at 3750 ms means hiding at 5250 ms or later.
        const DWORD quiet = GetTickCount() - lastInput;
        ASSERT_TRUE(Ended(8000)) << "not closed by itself";
        // A whole period after the last input (less a timer tick's slack).
        EXPECT_GE(quiet, kPeriod - 500);
        // Auto-close ends the dialog as Esc does, which clears the send choice that SetUp set.
        EXPECT_FALSE(DialogState().SendReportChosen) << "closed as Esc";
        EXPECT_EQ(DialogState().CurrentDialogStyle, 0);
    }
}

// --- the message box

TEST_F(ExceptionDialogs, MessageBoxStyleShowsTheMessage)
{
    // Style 1 shows the message box, found by the same caption.
    Show(1);
    HWND box = WaitForDialog(kCaption);
    ASSERT_NE(box, nullptr);
    bool found = false;
    // The message sits in one of the box's child controls, so the children are searched for a
    // window whose text is the whole message.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        found = found || Text(child) == kMessage;
    EXPECT_TRUE(found);
    Photograph(box, "scryer-message-box.png");
    // Posted because the picture is taken and the box is answered from its own thread's loop.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(DialogState().CurrentDialogStyle, 0);
}

// --- the send-report dialog (SL_MS_DIALOG)

TEST_F(ExceptionDialogs, SendReportButtons)
{
    // The rows show that with delivery the second button reads "&Don't Send" and clears the
    // choice, as Esc does. Without delivery, Send (1000) and the address edit (111) are hidden,
    // and the second button reads "&OK" and keeps whatever choice was made before.
    struct Case {
        const char* name;
        uint8_t mail;
        int command; // 0: Esc
        bool chosenBefore, chosenAfter;
        const char* secondCaption;
    } cases[] = {
        {"Send", 1, 1000, false, true, "&OK"},
        {"Don't Send when offered", 1, 1001, true, false, "&Don't Send"},
        {"OK when not offered keeps the choice", 0, 1001, true, true, "&OK"},
        {"Esc", 1, 0, true, false, "&Don't Send"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_.SetMailDelivery(c.mail);
        DialogState().SendReportChosen = c.chosenBefore;
        Show(2);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Visible(d, 1000), c.mail != 0);
        EXPECT_EQ(Visible(d, 111), c.mail != 0);
        EXPECT_EQ(Text(GetDlgItem(d, 1001)), c.secondCaption);
        EXPECT_EQ(Text(GetDlgItem(d, 103)), kMessage);
        if (c.command == 0) {
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        } else {
            Command(d, c.command);
        }
        ASSERT_TRUE(Ended());
        EXPECT_EQ(DialogState().SendReportChosen, c.chosenAfter);
        EXPECT_EQ(DialogState().CurrentDialogStyle, 0);
    }
}

TEST_F(ExceptionDialogs, SendReportEmailAndRequest)
{
    options_.SetReportSections(kAskSteps);
    // The sender is remembered so each case can restore it, because a stored address replaces it.
    const std::string sender = options_.SmtpSender();
    struct Case {
        const char* email;
        bool valid, stored;
    } cases[] = {{"", true, false}, {"  me@host.org ", true, true}, {"ab.c", false, false}, {"a@bc", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        KeepReportText(kHeader, kReport);
        DeleteFileA(IniPath().c_str());
        options_.SetSmtpSender(sender);
        Show(2);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(Visible(d, 109));
        SetWindowTextA(GetDlgItem(d, 111), c.email);
        SetWindowTextA(GetDlgItem(d, 109), "  Clicked Save twice.  ");
        // Posted, not sent: a rejected address opens a modal box, and a sent message would block
        // this thread until that box closed.
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
        if (!c.valid) {
            HWND box = WaitForDialog("Error.");
            ASSERT_NE(box, nullptr) << "no \"Invalid email.\" box";
            bool said = false;
            for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                said = said || Text(child) == "Invalid email.";
            EXPECT_TRUE(said);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            Pump(200);
            EXPECT_FALSE(done_.load()) << "the dialog stays open";
            EXPECT_TRUE(IsWindowVisible(d));
            // Esc finishes as every end does: the address is checked again and the dialog stays.
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            box = WaitForDialog("Error.");
            ASSERT_NE(box, nullptr) << "Esc took the address unchecked";
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            Pump(200);
            EXPECT_FALSE(done_.load());
            // Without an address Esc ends it, and the request is taken.
            SetWindowTextA(GetDlgItem(d, 111), "");
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(Ended());
            EXPECT_NE(CurrentReportTexts().reportText.find("Clicked Save twice."), std::string::npos);
            EXPECT_EQ(options_.SmtpSender(), sender);
            EXPECT_FALSE(DialogState().SendReportChosen);
            continue;
        }
        ASSERT_TRUE(Ended());
        // The request is stored trimmed: "  Clicked Save twice.  " becomes "Clicked Save twice.".
        EXPECT_EQ(options_.StepsToReproduce(), "Clicked Save twice.");
        const std::string& report = CurrentReportTexts().reportText;
        EXPECT_NE(report.find("Request:\r\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Clicked Save twice."), std::string::npos);
        EXPECT_LT(report.find("Request:"), report.find("Call Stack Information:"));
        // A stored address goes to four places: the sender option, the report's email line, the
        // header, and [User] Email in the INI file.
        if (c.stored) {
            EXPECT_EQ(options_.SmtpSender(), "me@host.org");
            EXPECT_NE(report.find("  3.3 Email: me@host.org\r\n"), std::string::npos) << report;
            EXPECT_NE(CurrentReportTexts().header.find("me@host.org"), std::string::npos);
            EXPECT_EQ(ReadIniText("ScryerLog.ini", "User", "Email", ""), "me@host.org");
        } else {
            EXPECT_EQ(options_.SmtpSender(), sender);
            // The "none" default can come back only when the key is absent, which shows nothing
            // was written.
            EXPECT_EQ(ReadIniText("ScryerLog.ini", "User", "Email", "none"), "none");
        }
    }
}

// The close box and auto-close end the dialog as its buttons do: the typed address and request are
// taken and the send choice stays; key presses do not restart this dialog's auto-close count.
TEST_F(ExceptionDialogs, SendReportCloseBoxAndAutoCloseTakeWhatWasTyped)
{
    options_.SetReportSections(kAskSteps);
    for (bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose ? "auto-close" : "close box");
        KeepReportText(kHeader, kReport);
        DeleteFileA(IniPath().c_str());
        // The close-box round sets the seconds to 0, so only the close box ends it.
        options_.SetDialogAutoCloseSeconds(autoClose ? 2 : 0);
        DialogState().SendReportChosen = true;
        Show(2);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        const DWORD shown = GetTickCount();
        SetWindowTextA(GetDlgItem(d, 111), "typed@host.org");
        SetWindowTextA(GetDlgItem(d, 109), "typed steps");
        if (autoClose) {
            // Keys to the request's edit all the time: the dialog still closes two seconds in.
            while (IsWindowVisible(d) && GetTickCount() - shown < 8000) {
                PostMessageA(GetDlgItem(d, 109), WM_KEYDOWN, VK_SHIFT, 0x002A0001);
                PostMessageA(GetDlgItem(d, 109), WM_KEYUP, VK_SHIFT, 0xC02A0001);
                Sleep(250);
            }
            EXPECT_LT(GetTickCount() - shown, 4500u) << "the keys kept it open";
        } else {
            // WM_SYSCOMMAND with SC_CLOSE is what the caption's close box sends.
            PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        ASSERT_TRUE(Ended(8000));
        EXPECT_TRUE(DialogState().SendReportChosen) << "only Esc clears the send choice";
        EXPECT_EQ(DialogState().CurrentDialogStyle, 0);
        EXPECT_EQ(options_.SmtpSender(), "typed@host.org");
        EXPECT_EQ(options_.StepsToReproduce(), "typed steps");
        EXPECT_NE(CurrentReportTexts().reportText.find("  3.3 Email: typed@host.org\r\n"), std::string::npos);
        EXPECT_NE(CurrentReportTexts().reportText.find("typed steps"), std::string::npos);
        EXPECT_EQ(ReadIniText("ScryerLog.ini", "User", "Email", ""), "typed@host.org");
    }
}

TEST_F(ExceptionDialogs, DetailsLinkShowsTheDetailedDialogNext)
{
    Show(2);
    HWND d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    // The click goes 4 pixels right of control 107 and 4 below its top, in client coordinates. For
    // example, a control at {10, 200, 90, 215} gives the point (94, 204).
    const RECT lead = ChildRect(d, 107);
    const LPARAM at = MAKELPARAM(lead.right + 4, lead.top + 4);
    PostMessageA(d, WM_MOUSEMOVE, 0, at);
    PostMessageA(d, WM_LBUTTONUP, 0, at);
    // Following the link ends this show and leaves style 3 for the next one, without resetting it
    // to 0 as the other endings do.
    ASSERT_TRUE(Ended());
    EXPECT_EQ(DialogState().CurrentDialogStyle, 3);
    // Central processing shows it again, now as a further show.
    DialogState().DialogReshown = true;
    // As a reshown, not first, show the detailed form opens expanded with the Details button
    // hidden, like the "reshown" case in the first test.
    Show(3, false);
    d = WaitForDialog(kCaption);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Visible(d, 1000)) << "opens expanded";
    EXPECT_FALSE(Visible(d, 104));
    Command(d, 102);
    ASSERT_TRUE(Ended());
}

// --- pictures of the dialogs, made by the library's own capture

TEST_F(ExceptionDialogs, Screenshots)
{
    // A loopback address, so the link shown in the pictures points nowhere outside this machine.
    options_.SetSupportLink("http://127.0.0.1/support");
    options_.SetReportSections(kAskSteps);
    struct Shot {
        const char* file;
        uint8_t style;
        DialogOptionSet options;
        int count;
    } shots[] = {
        {"scryer-dialog-send-report.png", 2, kHelp, 4},
        {"scryer-dialog-compact.png", 3, kHelp, 4},
        {"scryer-dialog-compact-own-look.png", 3, kHelp | DialogOption::OwnLook, 4},
        {"scryer-dialog-detailed.png", 3, kHelpDetailed, 4},
        {"scryer-dialog-detailed-own-look.png", 3, kHelpDetailed | DialogOption::OwnLook, 4},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        options_.SetDialogOptions(s.options);
        DialogState().ProcessedExceptionCount = s.count;
        DialogState().SendReportChosen = true;
        Show(s.style);
        HWND d = WaitForDialog(kCaption);
        ASSERT_NE(d, nullptr);
        // Only the expanded detailed forms are resized, to 745 by 520, before their pictures.
        if (s.style == 3 && s.options.Has(DialogOption::OpenDetailed))
            SetWindowPos(d, nullptr, 0, 0, 745, 520, SWP_NOMOVE | SWP_NOZORDER);
        Photograph(d, s.file);
        // Sent, so the cancel has been handled before Ended starts waiting.
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(Ended());
    }
}

} // namespace
} // namespace scryer
