/*
 * Sends leak messages to the installed sink when one is set, or else shows them in a warning
 * message box; debugger detection is left to IsDebuggerAttached.
 */
#include "crash_report/leaks/LeakMessage.h"

#include "crash_report/base/ProcessChecks.h"

#include <windows.h>

namespace scryer {

void ShowLeakMessage(const std::string& text, const std::string& caption)
{
    if (LeakMessageSink sink = CurrentLeakMessageSink()) {
        sink(text, caption);
        return;
    }
    MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                MB_ICONWARNING | MB_TASKMODAL | MB_TOPMOST | MB_SERVICE_NOTIFICATION);
}

bool LeakDebuggerAttached() { return IsDebuggerAttached(); }

} // namespace scryer
