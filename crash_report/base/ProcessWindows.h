// Top-level windows of a process. Window handles are passed as uintptr_t (an HWND's value). The
// searches use only calls that send no messages, so they are safe while other threads of this
// process are suspended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

struct ScreenRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The process's main window: the first visible top-level window with a non-empty rectangle that
// is not a tool window (unless also an app window) and whose owner is none, the desktop, or a
// "TApplication" window (a tool-window owner passes the test on to its own owner). 0 when none.
uintptr_t FindProcessMainWindow(uint32_t processId);
// The process owns a top-level window of class "TAppBuilder".
bool ProcessHasWindowOfClass(uint32_t processId);
// The union of the process's visible, non-minimised top-level windows of positive width;
// (-1,-1,-1,-1) when there is none.
ScreenRect ProcessWindowsRect(uint32_t processId);

// Remembers this process's top-level windows (the dialogs' keep-on-top check reads the list).
void ListProcessWindows();
bool IsProcessWindow(uintptr_t window);
bool IsListedWindow(uintptr_t window);

// A window's text. Another thread's window is asked with a time-out, so a hung or suspended
// owner thread costs at most timeoutMs and gives an empty text.
std::string WindowText(uintptr_t window, unsigned timeoutMs = 500);

} // namespace scryer
