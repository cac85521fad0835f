/*
 * Reads a thread's priority through its handle with GetThreadPriority, giving none for a zero
 * handle or the error value.
 */
#include "crash_report/report/ThreadPriority.h"

#include <windows.h>

namespace scryer {

std::optional<int32_t> ReadThreadPriority(uint32_t handle)
{
    if (!handle)
        return std::nullopt;
    const int priority = GetThreadPriority(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)));
    if (priority == THREAD_PRIORITY_ERROR_RETURN)
        return std::nullopt;
    return priority;
}

} // namespace scryer
