// The tracker's fixed message boxes (warning icon, task-modal, top-most, service notification),
// and whether a debugger watches the process (some of them show only then).
#pragma once

#include <string>

namespace scryer {

void ShowLeakMessage(const std::string& text, const std::string& caption);
bool LeakDebuggerAttached();

// A seam: where a test sends the messages instead of the screen; null puts the screen back.
using LeakMessageSink = void (*)(const std::string& text, const std::string& caption);
void SetLeakMessageSink(LeakMessageSink sink);
LeakMessageSink CurrentLeakMessageSink();

} // namespace scryer
