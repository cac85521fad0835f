#include "crash_report/events/ScryerEvents.h"

namespace scryer {

// Modules of this platform carry no options block: no other module's copy is ever called.
uint32_t FindMainModuleExport(uint32_t, const char*) { return 0; }

} // namespace scryer
