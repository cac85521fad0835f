// Showing the user an exception: a message box, the send-report dialog or the detailed dialog,
// by DialogState().CurrentDialogStyle; the user's choices end up in DialogState() and the options.
#pragma once

namespace scryer {

// Modal in the calling thread (the one processing the exception); returns when the dialog closed.
// Shows the dialog again when an action-event handler vetoes Terminate/Restart.
void ShowExceptionDialog(bool firstShow);

} // namespace scryer
