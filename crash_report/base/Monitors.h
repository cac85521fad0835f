// Monitor areas for placing the library's dialogs.
#pragma once

#include "crash_report/base/ProcessWindows.h"

namespace scryer {

// area becomes (left, top of the monitor nearest its top-left corner; right, bottom of the monitor
// nearest its bottom-right corner). False when the system has no monitor functions.
bool MonitorRectOfArea(ScreenRect& area);
// The work area of the window's monitor; the primary work area when that cannot be told.
ScreenRect MonitorWorkArea(uintptr_t window);
// The same for the foreground window (the desktop when there is none).
ScreenRect ActiveMonitorWorkArea();
// Gives the window that size, centred in ActiveMonitorWorkArea().
void CenterOnActiveMonitor(uintptr_t window, int width, int height);

} // namespace scryer
