// The clipboard is opened with a hidden window of our own as owner: emptying a clipboard opened
// without an owner makes the following SetClipboardData fail.
#include "crash_report/base/Clipboard.h"

#include <windows.h>

#include <cstring>

namespace scryer {
namespace {

constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenRetryMs = 20;

HWND MakeOwnerWindow()
{
    return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
}

bool OpenClipboardRetrying(HWND owner)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(kOpenRetryMs);
    }
    return false;
}

} // namespace

bool CopyTextToClipboard(const std::string& text)
{
    if (text.empty())
        return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (!block)
        return false;
    if (void* data = GlobalLock(block)) {
        std::memcpy(data, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    } else {
        GlobalFree(block);
        return false;
    }
    HWND owner = MakeOwnerWindow();
    bool placed = false;
    if (OpenClipboardRetrying(owner)) {
        placed = EmptyClipboard() && SetClipboardData(CF_TEXT, block) != nullptr;
        CloseClipboard();
    }
    if (!placed)
        GlobalFree(block); // the clipboard owns the block only once it was set
    if (owner)
        DestroyWindow(owner);
    return placed;
}

} // namespace scryer
