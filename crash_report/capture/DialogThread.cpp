#include "crash_report/capture/DialogThread.h"

#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadSlot.h"

#include <atomic>
#include <chrono>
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
        std::this_thread::sleep_for(kPollStep);
    }
    while (!posted.done.load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            PostedHandler* mine = &posted;
            if (g_posted.compare_exchange_strong(mine, nullptr))
                return false;
            // Taken meanwhile: it is running now, so wait for its end.
            while (!posted.done.load())
                std::this_thread::sleep_for(kPollStep);
            return true;
        }
        std::this_thread::sleep_for(kPollStep);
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
    return true;
}

bool HandlerRunning() { return g_running.load() > 0; }
void SetDialogThreadShuttingDown(bool shuttingDown) { g_shuttingDown.store(shuttingDown); }
void SetHandlerRefresh(void (*refresh)()) { g_refresh.store(refresh); }

} // namespace scryer
