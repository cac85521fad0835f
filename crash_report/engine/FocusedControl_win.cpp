#include "crash_report/engine/FocusedControl.h"

#include <windows.h>

namespace scryer {
namespace {

std::string ClassOf(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

} // namespace

std::string FocusedControlClass()
{
    HWND focus = GetFocus();
    return focus ? ClassOf(focus) : std::string();
}

std::string FocusedControlText()
{
    HWND focus = GetFocus();
    if (!focus)
        return "";
    const LONG style = GetWindowLongA(focus, GWL_STYLE);
    char text[256] = {};
    // The focused window belongs to this thread (GetFocus answers for the caller's queue only), so
    // asking it for its text cannot wait on another thread.
    GetWindowTextA(focus, text, sizeof text);
    return FocusedTextOf(ClassOf(focus), IsWindowUnicode(focus) != FALSE, (style & ES_MULTILINE) != 0,
                         (style & ES_PASSWORD) != 0, text);
}

} // namespace scryer
