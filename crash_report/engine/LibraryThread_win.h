// Threads of the library's own (the processing's worker, its watchdog): started through the
// system's CreateThread, not through this module's import slot, which leads to the thread tracker;
// the program's thread list never shows them.
#pragma once

#include <windows.h>

namespace scryer {

HANDLE StartLibraryThread(LPTHREAD_START_ROUTINE routine, void* parameter, bool suspended = false);

} // namespace scryer
