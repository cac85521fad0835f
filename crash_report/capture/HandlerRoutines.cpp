/*
 * Tests whether two addresses are near, using their absolute difference computed without unsigned
 * wrap-around.
 */
#include "crash_report/capture/HandlerRoutines.h"

namespace scryer {

bool IsNearAddress(uintptr_t a, uintptr_t b) { return (a > b ? a - b : b - a) < 65; }

} // namespace scryer
