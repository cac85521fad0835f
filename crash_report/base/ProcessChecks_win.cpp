/*
 * Answers questions about this process: an attached debugger, whether a handle is open, a thread's
 * state, and the stack bounds from the thread information block.
 */
#include "crash_report/base/ProcessChecks.h"

#include "crash_report/base/CurrentTib_win.h"

#include <windows.h>

namespace scryer {

bool IsDebuggerAttached() { return IsDebuggerPresent() != FALSE; }

bool IsValidHandle(uintptr_t handle)
{
    const auto h = reinterpret_cast<HANDLE>(handle);
    DWORD flags;
    if (GetHandleInformation(h, &flags))
        return true;
    HANDLE copy;
    // When GetHandleInformation fails, a same-access duplicate is the second test: success means
    // the handle is open, and the copy is closed at once.
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    CloseHandle(copy);
    return true;
}

bool IsThreadRunning(uintptr_t threadHandle)
{
    DWORD code;
    return IsValidHandle(threadHandle) && GetExitCodeThread(reinterpret_cast<HANDLE>(threadHandle), &code) &&
           code == STILL_ACTIVE;
}

uintptr_t StackTop() { return reinterpret_cast<uintptr_t>(CurrentTib()->StackBase); }

// This is the function's own frame address, so it lies at or below the caller's position on the
// stack.
uintptr_t StackPointer() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

} // namespace scryer
