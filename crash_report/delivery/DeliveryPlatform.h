// What the delivery needs from the system: the calling thread's message queue, the sending
// dialog's controls, and a detached thread of its own.
#pragma once

#include <functional>
#include <string>

namespace scryer {

// Removes and dispatches every pending message of the calling thread. A WM_QUIT is removed too,
// and only remembered (quitSeen, exitCode) so that it can be posted again once the sending ends.
void PumpThreadMessages(bool& quitSeen, int& exitCode);
void RepostQuit(int exitCode);

// The sending dialog: text of a control, position of its progress bar, close request.
void SendDialogText(void* window, int control, const std::string& text);
void SendDialogProgress(void* window, int control, int percent);
void SendDialogClose(void* window);

// Runs `job` on a new detached thread (at the highest priority when asked); false when no thread
// could be made (the job is not run then).
bool StartDetachedThread(std::function<void()> job, bool highestPriority);

} // namespace scryer
