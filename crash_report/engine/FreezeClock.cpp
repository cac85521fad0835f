/*
 * Turns each poll's answer into a next step, timing unanswered polls from the first timed-out
 * one's send time; anything else resets.
 */
#include "crash_report/engine/FreezeClock.h"

namespace scryer {

FreezeStep FreezeClock::Observe(PollAnswer answer, uint32_t sentAtMs, uint32_t nowMs, uint32_t limitMs, bool paused)
{
    if (answer == PollAnswer::Answered) {
        Reset();
        return FreezeStep::Rest;
    }
    if (answer == PollAnswer::Failed) {
        Reset();
        return FreezeStep::LookAgain;
    }
    if (paused) {
        Reset();
        return FreezeStep::PollAgain;
    }
    if (!counting_) {
        counting_ = true;
        since_ = sentAtMs;
    }
    // Unsigned subtraction copes with a wrapped tick: since 4294967000 and now 704 give 1000.
    if (Elapsed(nowMs) < limitMs)
        return FreezeStep::PollAgain;
    Reset();
    return FreezeStep::Report;
}

} // namespace scryer
