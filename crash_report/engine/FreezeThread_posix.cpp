#include "crash_report/engine/FreezeThread.h"

namespace scryer {

// No window to poll here.
void StartFreezeCheck() {}
void StopFreezeCheck() {}
void* FreezeThreadHandle() { return nullptr; }

} // namespace scryer
