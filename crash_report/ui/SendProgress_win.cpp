/*
 * Shows a progress dialog while a report is sent, either modeless on the caller's thread or
 * modally on a high-priority thread of its own. BeginSendProgress ends any earlier dialog, stores
 * the inputs in the shared ProgressState, starts the dialog, then pumps or sleeps until the dialog
 * proc sets up on WM_ACTIVATE, creation fails, or waitMs runs out. The dialog proc publishes its
 * handle in the state and clears it on WM_DESTROY. EndSendProgress ends the dialog with
 * kEndSendProgress and waits a bounded time for its thread.
 */
#include "crash_report/ui/SendProgress.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/ui/DialogFrameServices.h"
#include "crash_report/ui/DialogTexts.h"
#include "crash_report/ui/DialogWindowHelpers_win.h"
#include "crash_report/ui/DrawTransparentBitmap.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace scryer {
namespace {

// The status text control, given the dialog font on WM_INITDIALOG.
constexpr int kStatus = 100;

// Shared between the caller, the dialog's thread and delivery: the handle and the flags are
// atomics, the rest is written before the dialog's thread starts.
struct ProgressState {
    std::atomic<HWND> dialog{nullptr};
    std::atomic<bool> up{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> modeless{false};
    // The modal dialog's thread, null in modeless mode or once the thread has been closed.
    HANDLE thread = nullptr;
    SendProgressInputs inputs;
};

ProgressState& Progress()
{
    // One state for the process, built on first use.
    static ProgressState state;
    return state;
}

// Per-dialog data, allocated on WM_INITDIALOG, kept in DWLP_USER and freed on WM_DESTROY.
struct DialogData {
    bool centred;
    HBITMAP picture;
};

// The parameter carries only a flag: BeginSendProgress passes a non-null pointer for centred, and
// it is never dereferenced.
DWORD WINAPI SendDialogThread(void* centred)
{
    ShowSendProgressDialog(centred != nullptr, false);
    return 0;
}

// False while the thread still runs after the wait: its handle is kept, and so are the inputs it
// reads.
bool CloseFinishedThread(ProgressState& p, DWORD waitMs)
{
    if (!p.thread)
        return true;
    // A wait of 0 turns this into a poll.
    if (WaitForSingleObject(p.thread, waitMs) != WAIT_OBJECT_0)
        return false;
    CloseHandle(p.thread);
    p.thread = nullptr;
    return true;
}

// Dispatches every queued message of this thread, then waits up to 10 ms for new input, until the
// time is used. A modeless dialog on this thread gets its messages only this way. The unsigned
// tick difference stays right across a GetTickCount wrap.
void PumpFor(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (GetTickCount() - start >= milliseconds)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

} // namespace

intptr_t __stdcall SendProgressDialogProc(HWND dialog, unsigned message, uintptr_t w, intptr_t l)
{
    ProgressState& p = Progress();
    const DialogFrameServices& f = FrameServices();
    // Null until WM_INITDIALOG stores it, so frame painting is skipped for the earliest messages.
    auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (data && PaintFrameMessage(dialog, message, w, DialogText(p.inputs.texts, TextId::SendTitle)))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        // lParam is the centred flag passed through CreateDialogParamA or DialogBoxParamA.
        data = new DialogData{l != 0, LoadBitmapA(p.inputs.resources, "SL_SEND")};
        SetWindowLongPtrA(dialog, DWLP_USER, LONG_PTR(data));
        f.prepareFrame(dialog, !data->centred);
        p.dialog = dialog;
        SetWindowTextA(dialog, DialogText(p.inputs.texts, TextId::SendTitle).c_str());
        SendDlgItemMessageA(dialog, kStatus, WM_SETFONT, WPARAM(f.dialogFont()), FALSE);
        const ScreenBox area = f.placementArea();
        if (data->centred) {
            CenterWindowInBox(dialog, area);
            f.startKeepOnTop(dialog);
        } else {
            RECT r{};
            GetWindowRect(dialog, &r);
            // When not centred, the dialog goes to the area's bottom-right corner: with right
            // 1920, bottom 1040 and a 300×120 dialog, it lands at (1620, 920).
            SetWindowPos(dialog, nullptr, area.right - (r.right - r.left), area.bottom - (r.bottom - r.top), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
    }
    case WM_ACTIVATE:
        // The warnings of a failing transport show their boxes while the dialog is up.
        SetSendingDialogOpen(true);
        // BeginSendProgress stops waiting once this is set.
        p.up = true;
        return FALSE;
    case WM_PAINT: {
        f.setDialogPainted(true);
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        if (data && data->picture)
            DrawTransparentBitmap(dc, data->picture, 8, 8, 32, 32);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case kEndSendProgress:
        // A modeless dialog has to be destroyed, whereas a modal one is ended with EndDialog.
        if (p.modeless)
            DestroyWindow(dialog);
        else
            EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        if (data) {
            if (data->centred)
                f.stopKeepOnTop(dialog);
            if (data->picture)
                DeleteObject(data->picture);
            delete data;
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
        }
        // up stays true, so SendProgressDialogUp also checks the handle.
        p.dialog = nullptr;
        SetSendingDialogOpen(false);
        return FALSE;
    }
    return FALSE;
}

void ShowSendProgressDialog(bool centred, bool modeless)
{
    ProgressState& p = Progress();
    const DialogFrameServices& f = FrameServices();
    f.setDialogPainted(false);
    p.modeless = modeless;
    if (modeless) {
        if (!CreateDialogParamA(p.inputs.resources, "SL_SERVER", nullptr,
                                reinterpret_cast<DLGPROC>(SendProgressDialogProc), LPARAM(centred)))
            p.failed = true;
        return;
    }
    if (DialogBoxParamA(p.inputs.resources, "SL_SERVER", nullptr, reinterpret_cast<DLGPROC>(SendProgressDialogProc),
                        LPARAM(centred)) == -1)
        p.failed = true;
    // Cleared again once the modal loop returns.
    f.setDialogPainted(false);
}

bool BeginSendProgress(bool centred, const SendProgressInputs& inputs)
{
    ProgressState& p = Progress();
    // An earlier dialog still up ends first: its thread reads the inputs about to be replaced.
    EndSendProgress();
    // If the old thread still runs after EndSendProgress's wait, no new dialog is opened, because
    // that thread still reads p.inputs.
    if (!CloseFinishedThread(p, 0))
        return false;
    p.dialog = nullptr;
    p.up = false;
    p.failed = false;
    p.inputs = inputs;
    if (!inputs.sendOptions.Has(SendOption::ShowProgress) || (!inputs.mailDelivery && !inputs.webDelivery) ||
        !inputs.canShowDialogs) {
        FrameServices().setDialogPainted(true);
        return false;
    }
    if (inputs.inlineProcessing) {
        ShowSendProgressDialog(centred, true);
    } else {
        // Created suspended so its priority is raised before it runs.
        p.thread = CreateThread(nullptr, 0, SendDialogThread, centred ? &p : nullptr, CREATE_SUSPENDED, nullptr);
        if (!p.thread)
            return false;
        SetThreadPriority(p.thread, THREAD_PRIORITY_HIGHEST);
        ResumeThread(p.thread);
    }
    // A dialog that cannot be made or never comes up must not hold delivery back.
    const DWORD start = GetTickCount();
    // With the default 10000 ms, this is at most about 200 rounds of 50 ms.
    while (!p.up && !p.failed && GetTickCount() - start < inputs.waitMs) {
        if (inputs.inlineProcessing)
            PumpFor(50);
        else
            Sleep(50);
    }
    return p.up && !p.failed;
}

HWND SendProgressWindow() { return Progress().dialog; }
bool SendProgressDialogUp() { return Progress().up && Progress().dialog; }

// For a modeless dialog, SendMessageA runs the handler on this thread, so the window is gone on
// return. A modal dialog is posted to, then its thread gets up to kSendProgressEndWaitMs.
void EndSendProgress()
{
    ProgressState& p = Progress();
    HWND dialog = p.dialog;
    if (dialog && p.modeless) {
        // Its window is this thread's: it goes at once.
        SendMessageA(dialog, kEndSendProgress, 0, 0);
        return;
    }
    if (dialog)
        PostMessageA(dialog, kEndSendProgress, 0, 0);
    CloseFinishedThread(p, kSendProgressEndWaitMs);
}

} // namespace scryer
