// The freeze clock under simulated polls: only real time-outs count, measured from the first
// unanswered poll, and nothing counts while a report is being processed.
#include "crash_report/engine/FreezeClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace scryer {
namespace {

constexpr uint32_t kPollMs = 50;
constexpr uint32_t kLimitMs = 1000;

// A stretch of polls: what the window answers, for how long, and whether a report is in progress.
struct Stretch {
    PollAnswer answer;
    uint32_t durationMs;
    bool paused = false;
    uint32_t polls = 0; // for failures, which cost no time: how many
};

struct Outcome {
    int reports = 0;
    int lookups = 0;
    std::vector<uint32_t> reportTimes;
};

// Drives the clock the way the freeze thread does: a timed-out poll takes 50 ms, an answered one
// is followed by a rest of 300 ms, a failed one returns at once.
Outcome Drive(const std::vector<Stretch>& stretches, uint32_t start = 0)
{
    FreezeClock clock;
    Outcome outcome;
    uint32_t now = start;
    for (const Stretch& stretch : stretches) {
        if (stretch.answer == PollAnswer::Failed) {
            for (uint32_t i = 0; i < stretch.polls; ++i)
                if (clock.Observe(PollAnswer::Failed, now, now, kLimitMs, stretch.paused) == FreezeStep::LookAgain)
                    ++outcome.lookups;
            continue;
        }
        const uint32_t end = now + stretch.durationMs;
        while (int32_t(end - now) > 0) {
            const uint32_t sent = now;
            now += stretch.answer == PollAnswer::TimedOut ? kPollMs : 1;
            const FreezeStep step = clock.Observe(stretch.answer, sent, now, kLimitMs, stretch.paused);
            if (step == FreezeStep::Report) {
                ++outcome.reports;
                outcome.reportTimes.push_back(now - start);
            }
            if (step == FreezeStep::Rest)
                now += 6 * kPollMs;
        }
    }
    return outcome;
}

TEST(FreezeClockTest, ReportsAsTheUnansweredTimeDemands)
{
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        int reports;
    } cases[] = {
        {"a window that always answers", {{PollAnswer::Answered, 10000}}, 0},
        {"blocked 1.6 s with a 1 s limit",
         {{PollAnswer::Answered, 500}, {PollAnswer::TimedOut, 1600}, {PollAnswer::Answered, 500}},
         1},
        {"blocked just under the limit", {{PollAnswer::TimedOut, 950}, {PollAnswer::Answered, 500}}, 0},
        {"blocked 2.5 s: one report per full limit", {{PollAnswer::TimedOut, 2500}}, 2},
        {"an answer between two short blocks starts again",
         {{PollAnswer::TimedOut, 900}, {PollAnswer::Answered, 10}, {PollAnswer::TimedOut, 900}},
         0},
        // A destroyed window fails at once: thousands of failures in no time are no freeze.
        {"failures that cost no time", {{PollAnswer::Failed, 0, false, 5000}}, 0},
        {"failures between time-outs break the count",
         {{PollAnswer::TimedOut, 600}, {PollAnswer::Failed, 0, false, 1}, {PollAnswer::TimedOut, 600}},
         0},
        {"nothing counts while a report is processed", {{PollAnswer::TimedOut, 3000, true}}, 0},
        {"counting starts afresh when the report ends",
         {{PollAnswer::TimedOut, 900, true}, {PollAnswer::TimedOut, 900}},
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drive(c.stretches).reports, c.reports) << c.name;
}

TEST(FreezeClockTest, MeasuresFromTheFirstUnansweredPollAcrossATickWrap)
{
    const Outcome outcome = Drive({{PollAnswer::Answered, 100}, {PollAnswer::TimedOut, 1600}}, 0xFFFFFE00u);
    ASSERT_EQ(outcome.reports, 1);
    // The block starts after the first answer and its rest (at 301 ms): the limit is reached 1 s later.
    EXPECT_EQ(outcome.reportTimes[0], 301u + kLimitMs);
}

TEST(FreezeClockTest, FailedPollsAskForTheWindowAgain)
{
    EXPECT_EQ(Drive({{PollAnswer::Failed, 0, false, 3}}).lookups, 3);
    EXPECT_EQ(Drive({{PollAnswer::Failed, 0, true, 2}}).lookups, 2);
}

} // namespace
} // namespace scryer
