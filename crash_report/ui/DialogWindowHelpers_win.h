// Small window routines the request and progress dialogs and the pages share.
#pragma once

#include "crash_report/ui/DialogFrameServices.h"

#include <windows.h>

namespace scryer {

inline void CenterWindowInBox(HWND window, const ScreenBox& area)
{
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// WM_NCPAINT and WM_NCACTIVATE through the frame painter; true when it answered the message.
inline bool PaintFrameMessage(HWND dialog, UINT message, WPARAM w, const std::string& caption)
{
    if (message != WM_NCPAINT && message != WM_NCACTIVATE)
        return false;
    if (!FrameServices().paintFrame(dialog, message, w, caption))
        return false;
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return true;
}

inline bool IsDialogInputMessage(UINT message)
{
    return message == WM_COMMAND || message == WM_NOTIFY || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_MOUSEWHEEL;
}

} // namespace scryer
