#include "crash_report/engine/FrameworkHandlers.h"

namespace scryer {

// No library entry on this platform: everything is left to the program.
uint8_t DefaultFrameworkExceptionManager(const void*, uint32_t, uint8_t, uint32_t) { return 1; }

} // namespace scryer
