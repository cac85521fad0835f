#include "crash_report/ui/ExceptionDialog.h"

#include "crash_report/ui/ExceptionDialogState.h"

namespace scryer {

// No windows here: nothing is shown and nothing stays to be shown.
void ShowExceptionDialog(bool)
{
    DialogState().DialogPainted = true;
    DialogState().CurrentDialogStyle = 0;
}

} // namespace scryer
