/*
 * Shows the exception dialog that the shared dialog state picks on Windows: the detailed or
 * send-report dialog box from this module's resources, or a plain message box. The action-event
 * routines may veto a Terminate request, and a veto shows the same style again. The file also
 * gives the dialog procedures their resource module, options record, texts, bitmaps and check-box
 * reading.
 */
#include "crash_report/ui/ExceptionDialog.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/Monitors.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/DialogCommon.h"
#include "crash_report/ui/ExceptionDialogState.h"
#include "crash_report/ui/ExceptionDialogs_win.h"

#include <commctrl.h>

namespace scryer {

namespace {

constexpr UINT kMessageBoxFlags = 0x242010; // stop icon, task-modal, top-most, service notification

void ShowMessageBoxInstead()
{
    MessageBoxA(nullptr, DialogState().ExceptionMessage.c_str(), DialogText(TextId::ErrorOccurred).c_str(),
                kMessageBoxFlags);
}

// GetVersion sets its high bit on the non-NT Windows family, so a clear bit means NT.
bool IsWindowsNt() { return (GetVersion() & 0x80000000u) == 0; }

} // namespace

HINSTANCE DialogResourceModule() { return reinterpret_cast<HINSTANCE>(uintptr_t(RunningModuleHandle())); }

TScryerModuleOptions& DialogOptionsRecord()
{
    static TScryerModuleOptions defaults;
    // Falls back to a default-constructed record that lives for the whole process, so texts can be
    // read even when central processing set no options.
    return DialogState().Options ? *DialogState().Options : defaults;
}

std::string DialogText(TextId id) { return DialogOptionsRecord().Text(id); }

HBITMAP LoadDialogBitmap(const char* name, SIZE& size)
{
    HBITMAP bitmap = LoadBitmapA(DialogResourceModule(), name);
    BITMAP info{};
    // The size stays zero when the bitmap cannot be loaded or queried.
    size = {};
    if (bitmap && GetObjectA(bitmap, sizeof(info), &info))
        size = {info.bmWidth, info.bmHeight};
    return bitmap;
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void ShowExceptionDialog(bool firstShow)
{
    ExceptionDialogState& state = DialogState();
    // Kept loaded until every show has ended; a failed load gives null, which is not freed.
    HMODULE richEdit = LoadLibraryA("RICHED20.DLL");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Remembered so that focus goes back to it afterwards, if that window still exists then.
    HWND foreground = GetForegroundWindow();
    SetDialogPlacementArea(ActiveMonitorWorkArea());
    StopKeepOnTop(nullptr);
    if (firstShow && state.CurrentDialogStyle != 1)
        MessageBeep(MB_ICONHAND);

    // A vetoed Terminate shows the same dialog again: the style the show started with.
    const uint8_t style = state.CurrentDialogStyle;
    for (;;) {
        // Cleared before each show. A show that never sets it counts as unpainted: on NT the
        // message box appears instead, and the failure routine is told.
        state.DialogPainted = false;
        switch (state.CurrentDialogStyle) {
        case 3:
            DialogBoxParamA(DialogResourceModule(), "SL_DIALOG", nullptr, DetailsDialogProc, 0);
            break;
        case 2:
            DialogBoxParamA(DialogResourceModule(), "SL_MS_DIALOG", nullptr, SendReportDialogProc, 0);
            break;
        case 1:
            state.DialogPainted = true;
            ShowMessageBoxInstead();
            state.CurrentDialogStyle = 0;
            break;
        default:
            state.DialogPainted = true;
            break;
        }
        if (!state.DialogPainted && IsWindowsNt())
            ShowMessageBoxInstead();
        if (state.TerminateRequested) {
            const DialogEventRoutines& events = DialogEvents();
            if (events.ClearEventState)
                events.ClearEventState();
            // With no action routine the terminate goes ahead. A veto clears the request, restores
            // the starting style and shows the dialog again, skipping that round's failure report.
            const bool execute = events.ExceptionAction ? events.ExceptionAction(kActionTerminate, true) : true;
            state.TerminateRequested = execute;
            if (!execute) {
                state.CurrentDialogStyle = style;
                continue;
            }
        }
        if (!state.DialogPainted)
            ReportDialogFailure("Cannot show the DialogBox window.", 1);
        break;
    }
    if (richEdit)
        FreeLibrary(richEdit);
    if (foreground && IsWindow(foreground))
        SetForegroundWindow(foreground);
}

} // namespace scryer
