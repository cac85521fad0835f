#include "holm/server/common/dictionary/orvSync.h"

#include "holm/server/common/runtime/orvClock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

namespace {

struct Call {
    const std::function<void()>* fn;
    std::exception_ptr error;
    bool done = false;
};

void Run(Call& call)
{
    try {
        (*call.fn)();
    } catch (...) {
        call.error = std::current_exception();
    }
}

#ifdef _WIN32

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

#else

std::mutex queueMutex;
std::condition_variable queueDone;
std::deque<Call*> queue;

#endif

} // namespace

void InitMainThreadSync()
{
#ifdef _WIN32
    std::call_once(windowOnce, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = SyncWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "orvMainThreadSync";
        RegisterClassA(&wc);
        mainThreadId = GetCurrentThreadId();
        syncWindow = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    });
#endif
}

void Synchronize(const std::function<void()>& fn)
{
    Call call{&fn, nullptr};
#ifdef _WIN32
    // Without a main thread (no window made yet) there is nobody to wait for: run here.
    if (!syncWindow || GetCurrentThreadId() == mainThreadId)
        Run(call);
    else
        SendMessageA(syncWindow, WM_APP_SYNC, 0, reinterpret_cast<LPARAM>(&call));
#else
    std::unique_lock lock(queueMutex);
    queue.push_back(&call);
    queueDone.wait(lock, [&] { return call.done; });
#endif
    if (call.error)
        std::rethrow_exception(call.error);
}

bool CheckSynchronize()
{
#ifdef _WIN32
    MSG msg;
    // Peeking lets Windows deliver the messages other threads sent to this one.
    return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE) != FALSE;
#else
    std::unique_lock lock(queueMutex);
    bool ran = false;
    while (!queue.empty()) {
        Call* call = queue.front();
        queue.pop_front();
        lock.unlock();
        Run(*call);
        lock.lock();
        call->done = true;
        ran = true;
    }
    if (ran)
        queueDone.notify_all();
    return ran;
#endif
}

void ProcessMessages()
{
#ifdef _WIN32
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
#else
    CheckSynchronize();
#endif
}

bool WaitServingSync(const std::function<bool()>& done, int64_t timeoutMs)
{
    Clock& clock = SystemClock();
    const int64_t start = clock.MonotonicMs();
    while (!done()) {
        if (clock.MonotonicMs() - start >= timeoutMs)
            return done();
#ifdef _WIN32
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
        CheckSynchronize();
#else
        CheckSynchronize();
        clock.Sleep(5);
#endif
    }
    return true;
}

} // namespace orv
