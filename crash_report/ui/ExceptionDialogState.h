// What central processing and the exception dialogs hand each other: the processing state around a
// show, and the routines of other parts of the library the dialogs call (events, failures).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace scryer {

class TScryerModuleOptions;

struct ExceptionDialogState {
    TScryerModuleOptions* Options = nullptr; // the working copy the dialogs read and update
    std::string ExceptionMessage;
    uint8_t CurrentDialogStyle = 0;          // 0 none, 1 message box, 2 send-report, 3 detailed
    bool SendReportChosen = false;
    bool AttachScreenshot = false;
    bool CopyReportToClipboard = false;
    std::atomic<bool> TerminateRequested{false};
    std::atomic<bool> DialogPainted{false};
    bool DialogReshown = false;
    bool ReportIsDuplicate = false;
    int32_t ProcessedExceptionCount = 0;
};
// Process-wide; used inside central processing, one exception at a time.
ExceptionDialogState& DialogState();

// The event fan-out's entries the dialogs raise, in the dialog's thread.
struct DialogEventRoutines {
    // Help buttons: true when a handler asks to close the dialog.
    bool (*CustomButtonClick)(uintptr_t dialog) = nullptr;
    // Action code 8 after Terminate/Restart: returns whether the action goes ahead.
    bool (*ExceptionAction)(int actionCode, bool execute) = nullptr;
    // Clears the action-event state before the action event.
    void (*ClearEventState)() = nullptr;
};
void SetDialogEventRoutines(const DialogEventRoutines& routines);
const DialogEventRoutines& DialogEvents();
inline constexpr int kActionTerminate = 8;

// Central processing's failure routine: "Cannot show the DialogBox window." (kind 1).
void SetDialogFailureRoutine(void (*failure)(const std::string& text, int kind));
void ReportDialogFailure(const std::string& text, int kind);

} // namespace scryer
