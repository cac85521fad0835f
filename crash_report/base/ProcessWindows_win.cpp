/*
 * Walks the top-level windows with EnumWindows, passing a Walk record through the callback's
 * parameter, so each visitor lambda sees only the asked process's windows and stops the walk by
 * returning false. The main-window search, the class check and the rectangle union are visitors
 * over that walk. ListProcessWindows stores this process's windows in a mutex-guarded list that
 * IsListedWindow searches. WindowText reads the calling thread's window directly and any other
 * through timed messages.
 */
#include "crash_report/base/ProcessWindows.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace scryer {
namespace {

HWND AsWindow(uintptr_t w) { return reinterpret_cast<HWND>(w); }

template <class Visit> struct Walk {
    uint32_t processId;
    Visit* visit;
};

template <class Visit> BOOL CALLBACK WalkStep(HWND window, LPARAM param)
{
    // The parameter is the address of the caller's Walk, still valid because EnumWindows returns
    // only after its last callback.
    auto* walk = reinterpret_cast<Walk<Visit>*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != walk->processId)
        return TRUE;
    // FALSE stops EnumWindows; a window of another process always lets the walk go on.
    return (*walk->visit)(window) ? TRUE : FALSE;
}

// Calls visit(window) for the process's top-level windows until it returns false.
template <class Visit> void ForEachTopWindowOf(uint32_t processId, Visit visit)
{
    Walk<Visit> walk{processId, &visit};
    EnumWindows(WalkStep<Visit>, reinterpret_cast<LPARAM>(&walk));
}

bool HasClass(HWND window, const char* name)
{
    char found[64] = {};
    // Names are cut to 63 characters, which leaves the short names compared here unaffected.
    GetClassNameA(window, found, sizeof found);
    return std::strcmp(found, name) == 0;
}

bool IsToolOnly(HWND window)
{
    const LONG style = GetWindowLongA(window, GWL_EXSTYLE);
    return (style & WS_EX_TOOLWINDOW) && !(style & WS_EX_APPWINDOW);
}

bool OwnerAllowsMain(HWND window)
{
    HWND owner = GetWindow(window, GW_OWNER);
    // Only one level is followed: a tool-only owner that is not a TApplication gives way to its
    // own owner, which must then be none, the desktop or a TApplication.
    if (owner && IsToolOnly(owner) && !HasClass(owner, "TApplication"))
        owner = GetWindow(owner, GW_OWNER);
    return !owner || owner == GetDesktopWindow() || HasClass(owner, "TApplication");
}

std::mutex g_listLock;
std::vector<HWND> g_listed;

} // namespace

uintptr_t FindProcessMainWindow(uint32_t processId)
{
    HWND main = nullptr;
    ForEachTopWindowOf(processId, [&](HWND window) {
        RECT r;
        if (!IsWindowVisible(window) || !GetWindowRect(window, &r) || IsRectEmpty(&r) || IsToolOnly(window) ||
            !OwnerAllowsMain(window))
            return true;
        // The first window in the walk's order that passes every test wins.
        main = window;
        return false;
    });
    return reinterpret_cast<uintptr_t>(main);
}

bool ProcessHasWindowOfClass(uint32_t processId)
{
    bool found = false;
    ForEachTopWindowOf(processId, [&](HWND window) {
        // found is overwritten for each window, but the walk stops at the first match, so it ends
        // true only when one matched.
        found = HasClass(window, "TAppBuilder");
        return !found;
    });
    return found;
}

ScreenRect ProcessWindowsRect(uint32_t processId)
{
    ScreenRect all{-1, -1, -1, -1};
    bool any = false;
    ForEachTopWindowOf(processId, [&](HWND window) {
        RECT r;
        // Minimised windows sit far outside the screen: they would stretch the union.
        if (!IsWindowVisible(window) || IsIconic(window) || !GetWindowRect(window, &r) || r.right <= r.left)
            return true;
        // The flag keeps the first real rectangle from being merged with the (-1,-1,-1,-1) start,
        // which stays only when no window qualified.
        if (!any) {
            all = {r.left, r.top, r.right, r.bottom};
            any = true;
        } else {
            all = {std::min<int32_t>(all.Left, r.left), std::min<int32_t>(all.Top, r.top),
                   std::max<int32_t>(all.Right, r.right), std::max<int32_t>(all.Bottom, r.bottom)};
        }
        return true;
    });
    return all;
}

void ListProcessWindows()
{
    std::vector<HWND> windows;
    ForEachTopWindowOf(GetCurrentProcessId(), [&](HWND window) {
        windows.push_back(window);
        return true;
    });
    // The walk fills a local vector and swaps it in under the lock, so enumeration runs unlocked
    // and readers see the whole old or the whole new list.
    std::lock_guard<std::mutex> hold(g_listLock);
    g_listed.swap(windows);
}

bool IsProcessWindow(uintptr_t window)
{
    DWORD owner = 0;
    return GetWindowThreadProcessId(AsWindow(window), &owner) && owner == GetCurrentProcessId();
}

bool IsListedWindow(uintptr_t window)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    return std::find(g_listed.begin(), g_listed.end(), AsWindow(window)) != g_listed.end();
}

std::string WindowText(uintptr_t window, unsigned timeoutMs)
{
    const HWND w = AsWindow(window);
    if (!IsWindow(w))
        return {};
    // The calling thread's own window is read directly; its text is cut at 1023 characters.
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) {
        char text[1024];
        const int length = GetWindowTextA(w, text, sizeof text);
        return std::string(text, length > 0 ? length : 0);
    }
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, flags, timeoutMs, &length) || length == 0)
        return {};
    // The length is capped at 32767, and the buffer is one longer for the terminating null that
    // WM_GETTEXT writes.
    length = std::min<DWORD_PTR>(length, 32767);
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), flags, timeoutMs,
                             &copied))
        return {};
    // The text may change between the two messages, so the result keeps the smaller of the copied
    // and announced lengths.
    text.resize(std::min<DWORD_PTR>(copied, length));
    return text;
}

} // namespace scryer
