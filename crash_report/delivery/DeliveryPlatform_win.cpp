/*
 * Drains the calling thread's message queue without blocking, sends text, a progress position and
 * a close message to the sending dialog's controls, and starts jobs on Win32 threads. The job
 * moves to the heap and the new thread owns and frees it, so the caller can return at once.
 */
#include "crash_report/delivery/DeliveryPlatform.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

namespace scryer {

namespace {

constexpr UINT kCloseSendDialog = 2258;

DWORD WINAPI RunJob(void* parameter)
{
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(parameter));
    (*job)();
    return 0;
}

} // namespace

void PumpThreadMessages(bool& quitSeen, int& exitCode)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is recorded but not dispatched, so the delivery keeps pumping; QuitRepost in
        // ReportDelivery.cpp posts it again once the delivery ends.
        if (msg.message == WM_QUIT) {
            quitSeen = true;
            exitCode = static_cast<int>(msg.wParam);
            continue;
        }
        // A window procedure's failure must not end the delivery.
        try {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } catch (...) {
        }
    }
}

void RepostQuit(int exitCode) { PostQuitMessage(exitCode); }

void SendDialogText(void* window, int control, const std::string& text)
{
    if (HWND item = GetDlgItem(static_cast<HWND>(window), control))
        SendMessageA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SendDialogProgress(void* window, int control, int percent)
{
    if (HWND item = GetDlgItem(static_cast<HWND>(window), control))
        SendMessageA(item, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void SendDialogClose(void* window) { SendMessageA(static_cast<HWND>(window), kCloseSendDialog, 0, 0); }

bool StartDetachedThread(std::function<void()> job, bool highestPriority)
{
    auto* owned = new std::function<void()>(std::move(job));
    // The thread is created suspended so its priority is set before the job runs. If creation
    // fails, RunJob never takes ownership, so the heap copy is freed here.
    HANDLE thread = CreateThread(nullptr, 0, RunJob, owned, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        delete owned;
        return false;
    }
    if (highestPriority)
        SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    ResumeThread(thread);
    CloseHandle(thread);
    return true;
}

} // namespace scryer
