#include "crash_report/base/FailureOutput.h"

#include <cstdio>

namespace scryer::platform {

// No debugger output here: the line goes to the error stream.
void DebuggerLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// No desktop to ask: the answer is no.
int FailureBox(const std::string&, const std::string&, uint32_t) { return kAnswerNo; }

bool DebuggerAttached() { return false; }

} // namespace scryer::platform
