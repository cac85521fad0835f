/*
 * Keeps the routines exactly as set; no defaults are filled in, so unset ones stay null.
 */
#include "crash_report/ui/TabPageFactory.h"

namespace scryer {

namespace {
TabPageRoutines g_routines;
}

void SetTabPageRoutines(const TabPageRoutines& routines) { g_routines = routines; }
TabPageRoutines CurrentTabPageRoutines() { return g_routines; }

} // namespace scryer
