// The pages of the detailed dialog's tab control, made by whoever builds them. The dialog asks for
// a page when its tab is chosen, fits it when the dialog is sized and destroys it when another tab
// is chosen or the dialog ends. Without routines the pages are empty.
#pragma once
#include <cstdint>

namespace scryer {

// page: 0 General, 1 Call Stack, 2 Modules, 3 Processes, 4 Assembler, 5 CPU. Window handles are
// HWND values.
struct TabPageRoutines {
    // Creates the page as a child of the tab control (whose parent is the dialog); 0: no page.
    uintptr_t (*CreatePage)(int page, uintptr_t tabControl) = nullptr;
    // Places the page in the tab control's display area.
    void (*FitPage)(uintptr_t pageWindow, uintptr_t tabControl) = nullptr;
};
void SetTabPageRoutines(const TabPageRoutines& routines);
// The routines in force, each filled with the default (an empty page; the page filling the display
// area) where none was set.
TabPageRoutines CurrentTabPageRoutines();

} // namespace scryer
