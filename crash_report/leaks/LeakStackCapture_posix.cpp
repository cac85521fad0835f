#include "crash_report/leaks/LeakStackCapture.h"

namespace scryer {

// Host builds have 64-bit code addresses, which the 32-bit lists cannot hold: nothing recorded
// (tests give the tracker a capture of their own).
void CaptureAllocationStack(const void*, uint32_t*, uint32_t*, size_t) {}

void CallerStackRange(const void*, uint32_t& begin, uint32_t& end) { begin = end = 0; }

} // namespace scryer
