// A window program carrying the library with its own options block: it opens its main window, and a
// worker thread that posts a ledger entry writes through a null pointer. The library shows its
// detailed dialog; this program photographs the dialog with the library's own capture and, with
// "--close", presses OK itself a moment later (a private display has no one to press it). The
// report goes to the log named on the command line. The library then ends the worker alone; the
// ledger window stays, tells how its worker ended and prints the same line to standard output.
// Closing the window ends the program with exit code 0 ("--close": it closes itself).
// Usage: scryer_window_demo <log (.slf)> <picture of the dialog (.png)> [--close]
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/Screenshot.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDialogCaption = "Error occurred";
constexpr int kOk = 102;

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

std::string g_picture;
bool g_close = false;

std::string g_status = "Posting the day's entries...";

struct Ledger {
    int* entries = nullptr; // never allocated: the fault the demo shows
};

__attribute__((noinline)) void PostEntry(Ledger& ledger, int amount) { ledger.entries[0] = amount; }
__attribute__((noinline)) void CloseDay(Ledger& ledger) { PostEntry(ledger, 237); }
DWORD WINAPI Bookkeeper(void*)
{
    Sleep(500); // the main window is up first
    Ledger ledger;
    CloseDay(ledger);
    return 0;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[64] = {}, type[16] = {};
    GetWindowTextA(window, caption, sizeof caption);
    GetClassNameA(window, type, sizeof type);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::string(type) != "#32770" ||
        std::string(caption) != kDialogCaption)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

DWORD WINAPI Photographer(void*)
{
    HWND dialog = nullptr;
    for (int i = 0; i < 600 && !dialog; ++i, Sleep(100))
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return 1;
    for (int i = 0; i < 30 && GetForegroundWindow() != dialog; ++i, Sleep(100))
        SetForegroundWindow(dialog);
    Sleep(700); // painted
    scryer::ScreenshotInputs inputs;
    inputs.SendOptions = scryer::SendOption::ActiveWindowOnly;
    if (scryer::CaptureScreenshot(inputs)) {
        scryer::SaveScreenshotPng(g_picture);
        scryer::ReleaseScreenshot();
    }
    if (g_close) {
        Sleep(1500);
        PostMessageA(dialog, WM_COMMAND, kOk, 0);
    }
    return 0;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        InflateRect(&area, -16, -16);
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, g_status.c_str(), -1, &area, DT_WORDBREAK);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, w, l);
    }
}

// The worker has ended: the window and standard output tell how.
void ShowWorkerEnd(HWND window, HANDLE worker)
{
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    char line[200];
    std::snprintf(line, sizeof line, "The bookkeeper thread ended with exit code %lu; the ledger goes on.",
                  static_cast<unsigned long>(code));
    g_status = std::string(line) + "\r\n\r\nClose this window to end the program.";
    SetWindowTextA(window, "Ledger (crash-report demo): the bookkeeper stopped");
    InvalidateRect(window, nullptr, TRUE);
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Pumps the window's messages until it is closed; when the worker ends, tells so (and with
// "--close" closes the window).
void RunLedger(HWND window, HANDLE worker)
{
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(worker ? 1 : 0, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (worker && woken == WAIT_OBJECT_0) {
            ShowWorkerEnd(window, worker);
            CloseHandle(worker);
            worker = nullptr;
            if (g_close)
                PostMessageA(window, WM_CLOSE, 0, 0);
            continue;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (worker)
                    CloseHandle(worker);
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

HWND OpenMainWindow(HINSTANCE instance)
{
    WNDCLASSA type{};
    type.lpfnWndProc = MainWindowProc;
    type.hInstance = instance;
    type.hCursor = LoadCursor(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = "HolmLedgerDemo";
    RegisterClassA(&type);
    HWND window = CreateWindowA(type.lpszClassName, "Ledger (crash-report demo)", WS_OVERLAPPEDWINDOW, 40, 40, 640, 420,
                                nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (__argc < 3)
        return 2;
    g_picture = __argv[2];
    g_close = __argc > 3 && std::string(__argv[3]) == "--close";
    if (!g_steps.Start())
        return 4;
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(3);
    options.SetDialogOptions(options.DialogOptions().With(scryer::DialogOption::OpenDetailed));
    options.SetReportSections(options.ReportSections().Without(scryer::ReportSection::AskStepsToReproduce));
    options.SetMailDelivery(0);
    options.SetWebDelivery(0);
    options.SetSendOptions(scryer::SendOptionSet{});
    options.SetLogFolder(__argv[1]);
    options.EndChange();
    HWND window = OpenMainWindow(instance);
    CloseHandle(CreateThread(nullptr, 0, Photographer, nullptr, 0, nullptr));
    RunLedger(window, CreateThread(nullptr, 0, Bookkeeper, nullptr, 0, nullptr));
    g_steps.End();
    return 0;
}
