// Ending the program after a crash, optionally starting it again.
#pragma once

#include <string>

namespace scryer {

// The command line to start again: from a library module, every ".vshost" removed (a program run
// under the development host restarts as itself).
std::string RestartCommandLine(const std::string& commandLine, bool fromLibrary);

// Records the working folder as the program's start folder (module start). A restart starts the
// new process there, or in the program's folder when none was recorded.
void RecordStartFolder();
std::string StartFolder();

// With restart, starts the program again with its own command line and start-up information (a
// new process group); then ends this process at once with exit code 1.
[[noreturn]] void EndProgram(bool restart);

} // namespace scryer
