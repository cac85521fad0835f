// The thread exports other modules that carry the library call to keep the program's threads
// list. The list comes with thread tracking; until then there is nothing to keep, active or not.
#include <windows.h>

extern "C" void __stdcall ScryerLog_CallCreateThread(void* /*record*/) {}
extern "C" void __stdcall ScryerLog_CallResumeThread(HANDLE /*thread*/, void* /*record*/) {}
extern "C" void __stdcall ScryerLog_CallExitThread() {}
