/*
 * Looks up monitor rectangles and work areas through user32 functions fetched by name at each
 * call. A system without them gets false from MonitorRectOfArea or the primary work area.
 * MonitorInfoAt serves the area's corners, and MonitorWorkArea serves the foreground-window lookup
 * and the centring.
 */
#include "crash_report/base/Monitors.h"

#include <windows.h>

namespace scryer {
namespace {

using MonitorFromPointFn = HMONITOR(WINAPI*)(POINT, DWORD);
using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using GetMonitorInfoFn = BOOL(WINAPI*)(HMONITOR, MONITORINFO*);

template <class Fn> Fn User32Function(const char* name)
{
    // A name user32 does not export gives null, which every caller checks before calling.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

ScreenRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

bool MonitorInfoAt(POINT point, MONITORINFO& info)
{
    const auto fromPoint = User32Function<MonitorFromPointFn>("MonitorFromPoint");
    const auto getInfo = User32Function<GetMonitorInfoFn>("GetMonitorInfoA");
    if (!fromPoint || !getInfo)
        return false;
    HMONITOR monitor = fromPoint(point, MONITOR_DEFAULTTONEAREST);
    // GetMonitorInfo needs cbSize set before the call to know which structure it fills.
    info.cbSize = sizeof info;
    return monitor && getInfo(monitor, &info);
}

} // namespace

bool MonitorRectOfArea(ScreenRect& area)
{
    MONITORINFO first, last;
    // Each corner resolves to its nearest monitor, so an area spanning two side-by-side monitors
    // becomes the first one's top-left to the second one's bottom-right.
    if (!MonitorInfoAt({area.Left, area.Top}, first) || !MonitorInfoAt({area.Right, area.Bottom}, last))
        return false;
    area = {first.rcMonitor.left, first.rcMonitor.top, last.rcMonitor.right, last.rcMonitor.bottom};
    return true;
}

ScreenRect MonitorWorkArea(uintptr_t window)
{
    const auto fromWindow = User32Function<MonitorFromWindowFn>("MonitorFromWindow");
    const auto getInfo = User32Function<GetMonitorInfoFn>("GetMonitorInfoA");
    if (fromWindow && getInfo) {
        if (HMONITOR monitor = fromWindow(reinterpret_cast<HWND>(window), MONITOR_DEFAULTTONEAREST)) {
            MONITORINFO info;
            info.cbSize = sizeof info;
            if (getInfo(monitor, &info))
                return FromRect(info.rcWork);
        }
    }
    RECT work = {};
    // If this call fails as well, the zeroed rectangle is returned.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return FromRect(work);
}

ScreenRect ActiveMonitorWorkArea()
{
    HWND window = GetForegroundWindow();
    return MonitorWorkArea(reinterpret_cast<uintptr_t>(window ? window : GetDesktopWindow()));
}

void CenterOnActiveMonitor(uintptr_t window, int width, int height)
{
    const ScreenRect work = ActiveMonitorWorkArea();
    // Example: a work area 1920 wide and a width of 400 give left = 760; a window wider than the
    // area gets a negative offset and starts left of it.
    const int left = work.Left + (work.Right - work.Left - width) / 2;
    const int top = work.Top + (work.Bottom - work.Top - height) / 2;
    SetWindowPos(reinterpret_cast<HWND>(window), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace scryer
