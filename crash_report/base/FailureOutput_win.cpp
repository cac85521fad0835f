/*
 * Windows forms of the failure outputs: lines go to OutputDebugStringA, and the box is MessageBoxA
 * with the caller's flags and its answer passed straight through.
 */
#include "crash_report/base/FailureOutput.h"

#include "crash_report/base/ProcessChecks.h"

#include <windows.h>

namespace scryer::platform {

void DebuggerLine(const std::string& line) { OutputDebugStringA(line.c_str()); }

int FailureBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
}

bool DebuggerAttached() { return IsDebuggerAttached(); }

} // namespace scryer::platform
