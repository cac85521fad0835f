/*
 * Supplies the real clock, the process-wide slot that selects the clock in use, and the fake
 * clock's bookkeeping. CurrentClock reads the atomic slot and falls back to the system clock while
 * it holds null. SetClock swaps the slot and reports the previous clock, so ClockScope can put it
 * back. FakeClock guards its three counters with one mutex.
 */
#include "holm/server/common/runtime/orvClock.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace orv {

namespace {

class RealClock : public Clock {
public:
    int64_t MonotonicMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    double Now() override { return platform::LocalNow(); }

    void Sleep(int64_t ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

std::atomic<Clock*> installed{nullptr};

} // namespace

Clock& SystemClock()
{
    // Never destroyed: watchers and workers ended by other statics' destructors still wait on it.
    static RealClock* clock = new RealClock;
    return *clock;
}

Clock& CurrentClock()
{
    Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : SystemClock();
}

Clock* SetClock(Clock* clock)
{
    Clock* previous = installed.exchange(clock, std::memory_order_acq_rel);
    // A null slot comes back as the system clock, so restoring it installs that clock explicitly
    // rather than null.
    return previous ? previous : &SystemClock();
}

FakeClock::FakeClock(double now, int64_t monotonicMs) : now_(now), monotonicMs_(monotonicMs) {}

int64_t FakeClock::MonotonicMs()
{
    std::lock_guard lock(mutex_);
    return monotonicMs_;
}

double FakeClock::Now()
{
    std::lock_guard lock(mutex_);
    return now_;
}

void FakeClock::Sleep(int64_t ms)
{
    if (ms <= 0)
        return;
    // Advance takes the mutex itself and the mutex is not recursive, so it runs before the lock
    // here.
    Advance(ms);
    std::lock_guard lock(mutex_);
    sleptMs_ += ms;
}

void FakeClock::Advance(int64_t ms)
{
    std::lock_guard lock(mutex_);
    monotonicMs_ += ms;
    // Through the time stamp so the wall clock stays on whole milliseconds.
    now_ = TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(DateTimeToTimeStamp(now_)) + ms));
}

int64_t FakeClock::SleptMs()
{
    std::lock_guard lock(mutex_);
    return sleptMs_;
}

} // namespace orv
