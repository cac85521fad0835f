/*
 * Holds freeze detection's reporter and pause count in atomics shared by the freeze thread and the
 * processing.
 */
#include "crash_report/engine/FreezeReport.h"

#include <atomic>

namespace scryer {
namespace {

std::atomic<FrozenApplicationReporter> g_reporter{nullptr};
std::atomic<int> g_pauses{0};

} // namespace

void SetFrozenApplicationReporter(FrozenApplicationReporter reporter) { g_reporter.store(reporter); }

void ReportFrozenApplication(const FrozenApplication& frozen)
{
    if (auto reporter = g_reporter.load())
        reporter(frozen);
}

// A count, not a flag: nested pauses keep the check paused until each is resumed.
void PauseFreezeCheck() { g_pauses.fetch_add(1); }
void ResumeFreezeCheck() { g_pauses.fetch_sub(1); }
bool FreezeCheckPaused() { return g_pauses.load() > 0; }

} // namespace scryer
