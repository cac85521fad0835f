/*
 * Keeps the routines the program set and hands out a copy in which any null routine is replaced by
 * a default: an empty STATIC child window of the tab control as the page, and a fit that moves the
 * page over the tab's display area.
 */
#include "crash_report/ui/TabPageFactory.h"

#include <windows.h>
#include <commctrl.h>

namespace scryer {

namespace {

TabPageRoutines g_routines;

uintptr_t EmptyPage(int, uintptr_t tabControl)
{
    HWND tab = reinterpret_cast<HWND>(tabControl);
    // Created with zero size; FitPage gives it its place.
    return reinterpret_cast<uintptr_t>(CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, tab,
                                                       nullptr, GetModuleHandleA(nullptr), nullptr));
}

void FillDisplayArea(uintptr_t pageWindow, uintptr_t tabControl)
{
    HWND tab = reinterpret_cast<HWND>(tabControl);
    RECT area;
    GetClientRect(tab, &area);
    // With FALSE, TCM_ADJUSTRECT turns the client rectangle into the display area below the tabs.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    MoveWindow(reinterpret_cast<HWND>(pageWindow), area.left, area.top, area.right - area.left,
               area.bottom - area.top, TRUE);
}

} // namespace

void SetTabPageRoutines(const TabPageRoutines& routines) { g_routines = routines; }

TabPageRoutines CurrentTabPageRoutines()
{
    TabPageRoutines routines = g_routines;
    if (!routines.CreatePage)
        routines.CreatePage = EmptyPage;
    if (!routines.FitPage)
        routines.FitPage = FillDisplayArea;
    return routines;
}

} // namespace scryer
