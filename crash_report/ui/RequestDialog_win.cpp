/*
 * Runs the modal request dialog. ShowRequestDialog checks the inputs and passes a RequestState,
 * which points at the inputs and the caller's text, as the dialog parameter. RequestDialogProc
 * keeps that pointer in DWLP_USER from WM_INITDIALOG on, fills and lays out the controls, and on
 * IDCANCEL trims the edit's text into the caller's string and adds it to the report. Auto-close
 * and keep-on-top are started at init and stopped on WM_DESTROY.
 */
#include "crash_report/ui/RequestDialog.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/options/ReportFields.h"
#include "crash_report/ui/DialogFrameServices.h"
#include "crash_report/ui/DialogTexts.h"
#include "crash_report/ui/DialogWindowHelpers_win.h"

#include <windows.h>

namespace scryer {
namespace {

constexpr int kLabel = 100, kEdit = 101;

// Lives on ShowRequestDialog's stack for as long as the modal dialog runs.
struct RequestState {
    const RequestDialogInputs* inputs;
    std::string* text;
};

// Grows the window by the wrapped label's height less 10, then stacks the label, the edit and the
// button. For a 400-pixel-wide window, L is 373, so the label spans x 10 to 383, and the button,
// at x 308 with width 75, ends at the same 383.
void LayOut(HWND dialog, const RequestState& state)
{
    const DialogFrameServices& f = FrameServices();
    RECT r{};
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int L = w - 27;
    const int c = f.wrappedTextHeight(DialogText(state.inputs->texts, TextId::RequestLabel), L, f.dialogFont());
    const int e = h - c - 83;
    SetWindowPos(dialog, nullptr, 0, 0, w, h + c - 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(GetDlgItem(dialog, kLabel), nullptr, 10, 10, L, c, SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dialog, kEdit), nullptr, 10, c + 14, L, e, SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, L - 65, c + e + 20, 75, 23, SWP_NOZORDER);
}

} // namespace

intptr_t __stdcall RequestDialogProc(HWND dialog, unsigned message, uintptr_t w, intptr_t l)
{
    const DialogFrameServices& f = FrameServices();
    auto* state = reinterpret_cast<RequestState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (IsDialogInputMessage(message))
        f.resetAutoClose();
    // Until WM_INITDIALOG stores the pointer, DWLP_USER is null, so frame painting and the command
    // handling wait for it.
    if (state && PaintFrameMessage(dialog, message, w, DialogText(state->inputs->texts, TextId::RequestTitle)))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<RequestState*>(l);
        SetWindowLongPtrA(dialog, DWLP_USER, LONG_PTR(state));
        f.prepareFrame(dialog, false);
        const std::vector<std::string>& texts = state->inputs->texts;
        SetWindowTextA(dialog, DialogText(texts, TextId::RequestTitle).c_str());
        SetDlgItemTextA(dialog, kLabel, DialogText(texts, TextId::RequestLabel).c_str());
        SetDlgItemTextA(dialog, IDCANCEL, DialogText(texts, TextId::RequestOk).c_str());
        SendDlgItemMessageA(dialog, kLabel, WM_SETFONT, WPARAM(f.dialogFont()), FALSE);
        SendDlgItemMessageA(dialog, IDCANCEL, WM_SETFONT, WPARAM(f.dialogFont()), FALSE);
        SendDlgItemMessageA(dialog, kEdit, WM_SETFONT, WPARAM(f.fixedFont()), FALSE);
        SetDlgItemTextA(dialog, kEdit, state->text->c_str());
        LayOut(dialog, *state);
        f.startAutoClose(dialog);
        CenterWindowInBox(dialog, f.placementArea());
        f.startKeepOnTop(dialog);
        return TRUE;
    }
    case WM_PAINT: f.setDialogPainted(true); return FALSE;
    case WM_COMMAND:
        // The only button carries IDCANCEL, and Esc and the close box also send IDCANCEL, so every
        // way out of the dialog takes this path.
        if (LOWORD(w) == IDCANCEL && state) {
            HWND edit = GetDlgItem(dialog, kEdit);
            // The extra character holds the terminator that GetWindowTextA writes; the resize then
            // keeps only the characters it copied.
            std::string typed(size_t(GetWindowTextLengthA(edit)) + 1, '\0');
            typed.resize(size_t(GetWindowTextA(edit, typed.data(), int(typed.size()))));
            *state->text = Trim(typed);
            f.addReportTextGroup(kReportHeaderGroups, DialogText(state->inputs->texts, TextId::RequestTitle), *state->text);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        f.stopAutoClose(dialog);
        f.stopKeepOnTop(dialog);
        return FALSE;
    }
    return FALSE;
}

bool ShowRequestDialog(const RequestDialogInputs& inputs, std::string& reproduceText)
{
    if (!RequestDialogAllowed(inputs))
        return false;
    const DialogFrameServices& f = FrameServices();
    RequestState state{&inputs, &reproduceText};
    // Cleared before and after, so the painted flag reflects only this dialog's painting.
    f.setDialogPainted(false);
    const INT_PTR result = DialogBoxParamA(inputs.resources, "SL_REQUEST", nullptr,
                                           reinterpret_cast<DLGPROC>(RequestDialogProc), LPARAM(&state));
    f.setDialogPainted(false);
    // DialogBoxParamA returns -1 when the dialog could not be created.
    return result != -1;
}

} // namespace scryer
