/*
 * Holds the process-wide dialog state and the event and failure routines that other parts of the
 * library install, so the dialogs can read and call them.
 */
#include "crash_report/ui/ExceptionDialogState.h"

namespace scryer {

namespace {
DialogEventRoutines events;
void (*failureRoutine)(const std::string&, int) = nullptr;
} // namespace

ExceptionDialogState& DialogState()
{
    // Built on first call and kept for the rest of the process.
    static ExceptionDialogState state;
    return state;
}

void SetDialogEventRoutines(const DialogEventRoutines& routines) { events = routines; }
const DialogEventRoutines& DialogEvents() { return events; }

void SetDialogFailureRoutine(void (*failure)(const std::string&, int)) { failureRoutine = failure; }

void ReportDialogFailure(const std::string& text, int kind)
{
    // With no routine installed, the failure is dropped.
    if (failureRoutine)
        failureRoutine(text, kind);
}

} // namespace scryer
