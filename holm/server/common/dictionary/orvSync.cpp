/*
 * Polls done() on the system clock, serving one step of main-thread calls between polls, and
 * checks once more at the deadline before giving up.
 */
#include "holm/server/common/dictionary/orvSync.h"

#include "holm/server/common/runtime/orvClock.h"

namespace orv {

bool WaitServingSync(const std::function<bool()>& done, int64_t timeoutMs)
{
    Clock& clock = SystemClock();
    const int64_t start = clock.MonotonicMs();
    while (!done()) {
        if (clock.MonotonicMs() - start >= timeoutMs)
            return done();
        platform::ServeSyncStep(clock);
    }
    return true;
}

} // namespace orv
