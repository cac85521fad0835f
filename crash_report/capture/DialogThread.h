// Running user handlers (the library's events) in the thread that owns the exception's dialog.
// While an exception is processed, its raising thread waits for the processing and runs handlers
// that other threads post to it; any other time a handler runs at once on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace scryer {

// How long a posting thread waits for the raising thread to take its handler before running it
// itself: a raising thread that no longer pumps (a stack overflow) must not hang the caller.
constexpr unsigned kPostedHandlerWaitMs = 30000;

// Runs handler as described above; nothing while the library is shutting down. Exceptions and
// faults inside the handler are swallowed. Afterwards the refresh step (if set) runs on the calling
// thread, since a handler may have changed the options or the duplicate-report state.
void RunInDialogThread(const std::function<void()>& handler, unsigned waitMs = kPostedHandlerWaitMs);

// The central processing's side: the raising thread's number while an exception is processed
// (0: none), and the call its waiting loop makes to run a posted handler. True when one ran.
void SetProcessingThread(uint32_t threadId);
uint32_t ProcessingThread();
bool RunPostedHandler();
// The waiting loop's pause between its rounds: at most `ms`, over as soon as a handler is posted
// or `over` holds (the processing wakes the waiter to ask it: WakeProcessingWaiter), so that
// neither side waits out a round.
void WaitForPostedHandler(unsigned ms, const std::function<bool()>& over);
void WakeProcessingWaiter();

// True while a handler runs through either path.
bool HandlerRunning();

void SetDialogThreadShuttingDown(bool shuttingDown);
// What to refresh after a handler (the duplicate-report state, the options from their mapping).
void SetHandlerRefresh(void (*refresh)());

} // namespace scryer
