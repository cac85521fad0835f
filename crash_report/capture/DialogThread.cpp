#include "crash_report/capture/DialogThread.h"

#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadSlot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace scryer {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

struct PostedHandler {
    const std::function<void()>* handler;
    std::atomic<bool> done{false};
};

std::atomic<PostedHandler*> g_posted{nullptr};
std::atomic<uint32_t> g_processingThread{0};
std::atomic<int> g_running{0};
std::atomic<bool> g_shuttingDown{false};
std::atomic<void (*)()> g_refresh{nullptr};

// Posting, running and the end of the processing each count one more signal: a waiter sleeps
// until the count moves or its time is up.
std::mutex g_signalLock;
std::condition_variable g_signalled;
uint64_t g_signals = 0;

void Signal()
{
    {
        std::lock_guard<std::mutex> hold(g_signalLock);
        ++g_signals;
    }
    g_signalled.notify_all();
}

// Waits until `done` holds, a signal comes or the time is up.
template <class Done> void WaitForSignal(std::chrono::steady_clock::duration time, Done done)
{
    std::unique_lock<std::mutex> hold(g_signalLock);
    const uint64_t seen = g_signals;
    g_signalled.wait_for(hold, time, [&] { return g_signals != seen || done(); });
}

void RunMarked(const std::function<void()>& handler)
{
    g_running.fetch_add(1);
    Guarded([&] { handler(); });
    g_running.fetch_sub(1);
}

// Posts the handler and waits until the raising thread has run it. False when the raising thread
// did not take it in time (the handler is withdrawn and has not run).
bool PostAndWait(const std::function<void()>& handler, unsigned waitMs)
{
    PostedHandler posted{&handler};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // One slot for the process: wait for it to be free, within the same time.
    PostedHandler* empty = nullptr;
    while (!g_posted.compare_exchange_weak(empty, &posted)) {
        empty = nullptr;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        WaitForSignal(kPollStep, [] { return g_posted.load() == nullptr; });
    }
    Signal();
    auto isDone = [&] { return posted.done.load(); };
    while (!isDone()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            PostedHandler* mine = &posted;
            if (g_posted.compare_exchange_strong(mine, nullptr))
                return false;
            // Taken meanwhile: it is running now, so wait for its end.
            while (!isDone())
                WaitForSignal(kPollStep, isDone);
            return true;
        }
        WaitForSignal(kPollStep, isDone);
    }
    return true;
}

} // namespace

void RunInDialogThread(const std::function<void()>& handler, unsigned waitMs)
{
    if (g_shuttingDown.load() || !handler)
        return;
    const uint32_t processing = g_processingThread.load();
    const bool post = processing != 0 && processing != CurrentThreadNumber();
    if (!post || !PostAndWait(handler, waitMs))
        RunMarked(handler);
    if (auto refresh = g_refresh.load())
        refresh();
}

void SetProcessingThread(uint32_t threadId) { g_processingThread.store(threadId); }
uint32_t ProcessingThread() { return g_processingThread.load(); }

bool RunPostedHandler()
{
    PostedHandler* posted = g_posted.exchange(nullptr);
    if (posted == nullptr)
        return false;
    RunMarked(*posted->handler);
    posted->done.store(true);
    Signal();
    return true;
}

void WaitForPostedHandler(unsigned ms, const std::function<bool()>& over)
{
    WaitForSignal(std::chrono::milliseconds(ms), [&] { return g_posted.load() != nullptr || (over && over()); });
}

void WakeProcessingWaiter() { Signal(); }

bool HandlerRunning() { return g_running.load() > 0; }
void SetDialogThreadShuttingDown(bool shuttingDown) { g_shuttingDown.store(shuttingDown); }
void SetHandlerRefresh(void (*refresh)()) { g_refresh.store(refresh); }

} // namespace scryer
