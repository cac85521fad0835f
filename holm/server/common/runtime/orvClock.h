// The one source of time for everything that waits, times out or stamps: a monotonic
// millisecond counter, the local wall-clock date-time and a sleep. The real clock is installed
// by default; tests install a FakeClock to run timeouts without waiting.
#pragma once

#include <cstdint>
#include <mutex>

namespace orv {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary start; never goes back.
    virtual int64_t MonotonicMs() = 0;
    // Local date-time (days since 1899-12-30, time of day as the fraction), millisecond resolution.
    virtual double Now() = 0;
    virtual void Sleep(int64_t ms) = 0;
};

// The operating system's clock.
Clock& SystemClock();

namespace platform {
// The machine's local date-time (orvClock_win.cpp / orvClock_posix.cpp).
double LocalNow();
} // namespace platform
// The installed clock (the system clock unless a test installed another).
Clock& CurrentClock();
// Installs a clock (nullptr: the system clock again); returns the previous one. The caller keeps
// ownership and keeps it alive while installed.
Clock* SetClock(Clock* clock);

// A clock that moves only when told to; Sleep advances it at once. Thread-safe.
class FakeClock : public Clock {
public:
    explicit FakeClock(double now = 46000.5, int64_t monotonicMs = 1000);
    int64_t MonotonicMs() override;
    double Now() override;
    void Sleep(int64_t ms) override;
    // Moves both the monotonic counter and the wall clock forward.
    void Advance(int64_t ms);
    // Total milliseconds slept through Sleep.
    int64_t SleptMs();

private:
    std::mutex mutex_;
    double now_;
    int64_t monotonicMs_;
    int64_t sleptMs_ = 0;
};

// Installs a clock for the scope's lifetime.
class ClockScope {
public:
    explicit ClockScope(Clock& clock) : previous_(SetClock(&clock)) {}
    ~ClockScope() { SetClock(previous_); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    Clock* previous_;
};

} // namespace orv
