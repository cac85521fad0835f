// The main thread's hand-off through a message-only window: Synchronize sends it a message and
// blocks until the window procedure has run the call.
#include "holm/server/common/dictionary/orvSync.h"

#include "holm/server/common/dictionary/orvSyncCall.h"

#include <atomic>
#include <mutex>

#include <windows.h>

namespace orv {

namespace {

using sync::Call;
using sync::Run;

constexpr UINT WM_APP_SYNC = WM_APP + 0x51;
std::atomic<HWND> syncWindow{nullptr};
std::atomic<DWORD> mainThreadId{0};
std::once_flag windowOnce;

LRESULT CALLBACK SyncWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_APP_SYNC) {
        Run(*reinterpret_cast<Call*>(lp));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace

void InitMainThreadSync()
{
    std::call_once(windowOnce, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = SyncWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "orvMainThreadSync";
        RegisterClassA(&wc);
        mainThreadId = GetCurrentThreadId();
        syncWindow =
            CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    });
}

void Synchronize(const std::function<void()>& fn)
{
    Call call{&fn, nullptr};
    // Without a main thread (no window made yet) there is nobody to wait for: run here.
    if (!syncWindow || GetCurrentThreadId() == mainThreadId)
        Run(call);
    else
        SendMessageA(syncWindow, WM_APP_SYNC, 0, reinterpret_cast<LPARAM>(&call));
    if (call.error)
        std::rethrow_exception(call.error);
}

bool CheckSynchronize()
{
    MSG msg;
    // Peeking lets Windows deliver the messages other threads sent to this one.
    return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE) != FALSE;
}

void ProcessMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void platform::ServeSyncStep(Clock&)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    CheckSynchronize();
}

} // namespace orv
