#include "crash_report/modules/ScryerThreadsList.h"

#include <windows.h>

namespace scryer {

namespace {

bool HandleHasEnded(uint32_t handle)
{
    DWORD exitCode = 0;
    return !GetExitCodeThread(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)), &exitCode) ||
           exitCode != STILL_ACTIVE;
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

} // namespace

TThreadSystem DefaultThreadSystem() { return {HandleHasEnded, CurrentThreadId}; }

} // namespace scryer
