// A stack overflow leaves its thread a page or so of stack, too little for the handling of the
// exception: a standby thread of the library's own takes the handling over while the faulting
// thread waits, its stack and registers as they were at the fault.
#pragma once

#include <windows.h>

#include <cstdint>

namespace scryer {

// The handling of an overflow on the standby thread: the fault, the thread it happened on and the
// top of that thread's stack.
using OverflowHandling = void (*)(EXCEPTION_POINTERS* pointers, uint32_t threadId, uint32_t stackTop);

// The standby thread, started with the process-wide handlers and stopped with them.
bool StartOverflowStandby(OverflowHandling handling);
void StopOverflowStandby();

// Runs the handling on the standby thread for the calling thread and waits for it; false when
// there is no standby thread. Uses little of the calling thread's stack: no allocation, one wait.
bool HandOffOverflow(EXCEPTION_POINTERS* pointers);

} // namespace scryer
