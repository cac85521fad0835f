// The allocation stack of a tracked block, from the frame of the allocator entry the program
// called: the raw stack words above that frame up to the thread's stack top, and the return
// addresses along the frame-pointer chain (modules that track leaks keep frame pointers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

void CaptureAllocationStack(const void* callerFrame, uint32_t* stackWords, uint32_t* frames, size_t count);

// The calling thread's stack from the caller's frame up to its top, as [begin, end); empty where
// addresses do not fit 32 bits.
void CallerStackRange(const void* callerFrame, uint32_t& begin, uint32_t& end);

} // namespace scryer
