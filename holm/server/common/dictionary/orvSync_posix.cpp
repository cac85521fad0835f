// The main thread's hand-off through a queue that the main thread drains with CheckSynchronize.
#include "holm/server/common/dictionary/orvSync.h"

#include "holm/server/common/dictionary/orvSyncCall.h"
#include "holm/server/common/runtime/orvClock.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace orv {

namespace {

using sync::Call;
using sync::Run;

std::mutex queueMutex;
std::condition_variable queueDone;
std::deque<Call*> queue;

} // namespace

void InitMainThreadSync() {}

void Synchronize(const std::function<void()>& fn)
{
    // The Call lives on this thread's stack and the main thread touches it only while this thread
    // waits, so the pointer stays valid.
    Call call{&fn, nullptr};
    {
        std::unique_lock lock(queueMutex);
        queue.push_back(&call);
        queueDone.wait(lock, [&] { return call.done; });
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

bool CheckSynchronize()
{
    std::unique_lock lock(queueMutex);
    bool ran = false;
    while (!queue.empty()) {
        Call* call = queue.front();
        queue.pop_front();
        // The mutex is released while the call runs, so other threads can queue more calls, which
        // this same loop then drains.
        lock.unlock();
        Run(*call);
        lock.lock();
        call->done = true;
        ran = true;
    }
    // One notify wakes every waiter, and each rechecks its own done flag.
    if (ran)
        queueDone.notify_all();
    return ran;
}

void ProcessMessages() { CheckSynchronize(); }

void platform::ServeSyncStep(Clock& clock)
{
    CheckSynchronize();
    clock.Sleep(5);
}

} // namespace orv
