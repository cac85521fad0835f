/*
 * Sends leak messages to the installed sink, or else prints them to standard error; a debugger is
 * never reported as attached.
 */
#include "crash_report/leaks/LeakMessage.h"

#include <cstdio>

namespace scryer {

void ShowLeakMessage(const std::string& text, const std::string& caption)
{
    if (LeakMessageSink sink = CurrentLeakMessageSink()) {
        sink(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool LeakDebuggerAttached() { return false; }

} // namespace scryer
