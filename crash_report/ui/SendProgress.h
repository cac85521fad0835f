// The sending-progress dialog (SL_SERVER): opened before a report is sent, updated by delivery
// through its status text (100) and bar (101), ended by kEndSendProgress.
#pragma once

#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <string>
#include <vector>

struct HWND__;
struct HINSTANCE__;

namespace scryer {

constexpr unsigned kEndSendProgress = 0x0400 + 1234; // WM_USER + 1234
// How long BeginSendProgress waits for the dialog to come up before it goes on without it, and
// how long EndSendProgress waits for the dialog's thread to end.
constexpr unsigned kSendProgressWaitMs = 10000;
constexpr unsigned kSendProgressEndWaitMs = 5000;

struct SendProgressInputs {
    SendOptionSet sendOptions = kDefaultSendOptions; // ShowProgress: show the dialog
    bool mailDelivery = false;
    bool webDelivery = false;
    bool canShowDialogs = true;
    // Exception processing runs in the raising thread: the dialog is modeless on the caller's
    // thread (which must pump); else a thread of its own shows it modally.
    bool inlineProcessing = false;
    std::vector<std::string> texts; // the library's texts (DefaultTexts when empty)
    HINSTANCE__* resources = nullptr;
    unsigned waitMs = kSendProgressWaitMs;
};

// Opens the dialog when the options ask for it, delivery will send and the program can show
// dialogs; returns once it is up or the wait ran out or the dialog could not be made (then
// delivery goes on without it). A dialog of an earlier call still up is ended first (and when its
// thread does not end, no new one is opened). True when a dialog is up.
bool BeginSendProgress(bool centred, const SendProgressInputs& inputs);
// The dialog, null when none is up.
HWND__* SendProgressWindow();
bool SendProgressDialogUp();
// Ends the dialog: a modeless one at once, one on its own thread by kEndSendProgress, then waits a
// bounded time for that thread to end. While the dialog is up the library's transport warnings
// show their boxes (SendingDialogOpen).
void EndSendProgress();

// Creates SL_SERVER: modeless with `modeless`, else modally (it returns when the dialog ends).
void ShowSendProgressDialog(bool centred, bool modeless);
intptr_t __stdcall SendProgressDialogProc(HWND__* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

} // namespace scryer
