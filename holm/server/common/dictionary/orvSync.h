// Hand-off of work from worker threads to the main thread, which runs it only while it serves
// its messages. Win32: a message-only window on the main thread; Synchronize sends it a message
// and blocks until the window procedure has run the call. Natively: a queue that the main thread
// drains with CheckSynchronize.
#pragma once

#include <cstdint>
#include <functional>

namespace orv {

// Makes the calling thread the main thread (Win32: creates the window there). A file watcher
// calls it on the thread that starts it; calling it again on another thread does nothing.
void InitMainThreadSync();

// Runs fn on the main thread and waits for it; an exception in fn reaches the caller. Called on
// the main thread itself, or (Win32) before any thread became the main thread, it runs fn at once.
void Synchronize(const std::function<void()>& fn);

// On the main thread: runs the calls that wait for it (Win32: the sent messages only). Returns
// whether any ran.
bool CheckSynchronize();

// A message loop step for tests and tools: dispatches every pending message (Win32) or drains
// the queue (natively).
void ProcessMessages();

// Waits up to timeoutMs for done() to hold, serving Synchronize calls meanwhile (a worker being
// waited for may itself be waiting for the main thread). Returns done().
bool WaitServingSync(const std::function<bool()>& done, int64_t timeoutMs);

class Clock;

namespace platform {
// One step of WaitServingSync: serves the waiting calls and waits about 5 ms on clock for more
// (orvSync_win.cpp / orvSync_posix.cpp).
void ServeSyncStep(Clock& clock);
} // namespace platform

} // namespace orv
