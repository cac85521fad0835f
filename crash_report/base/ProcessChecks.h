// Questions about this process, its handles and its threads.
#pragma once

#include <cstdint>

namespace scryer {

bool IsDebuggerAttached();
// The handle is open in this process.
bool IsValidHandle(uintptr_t handle);
// The thread handle is open and the thread has not ended.
bool IsThreadRunning(uintptr_t threadHandle);
// The top (highest address) of the calling thread's stack, and the current stack position.
uintptr_t StackTop();
uintptr_t StackPointer();

} // namespace scryer
