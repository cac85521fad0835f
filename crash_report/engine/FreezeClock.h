// How long the main window has not answered, measured on a clock: only polls that really timed
// out count, from the moment the first of them was sent. A poll that fails at once (the window is
// gone) counts nothing and has the window looked up again.
#pragma once

#include <cstdint>

namespace scryer {

enum class PollAnswer { Answered, TimedOut, Failed };

enum class FreezeStep {
    Rest,      // answered: rest before the next poll
    PollAgain, // not answered yet, below the limit (or freeze detection is paused)
    LookAgain, // the poll failed: look for the main window again
    Report,    // unanswered for the limit: report it and count again from zero
};

class FreezeClock {
public:
    // One poll sent at sentAtMs and settled at nowMs (a millisecond tick that may wrap).
    FreezeStep Observe(PollAnswer answer, uint32_t sentAtMs, uint32_t nowMs, uint32_t limitMs, bool paused);
    void Reset() { counting_ = false; }
    // Unanswered time so far.
    uint32_t Elapsed(uint32_t nowMs) const { return counting_ ? nowMs - since_ : 0; }

private:
    bool counting_ = false;
    uint32_t since_ = 0;
};

} // namespace scryer
