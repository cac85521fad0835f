// The allocation stack of a tracked block, from the frame of the allocator entry the program
// called: the raw stack words above that frame up to the thread's stack top, and the return
// addresses along the frame-pointer chain (modules that track leaks keep frame pointers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

void CaptureAllocationStack(const void* callerFrame, uint32_t* stackWords, uint32_t* frames, size_t count);

} // namespace scryer
