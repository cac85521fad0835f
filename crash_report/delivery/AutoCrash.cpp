/*
 * Keeps recent exception times under a mutex and decides the automatic action. Record appends a
 * time and trims the list to AutoCrashCount. DueAction compares the span between the oldest and
 * newest times with the window.
 */
#include "crash_report/delivery/AutoCrash.h"

#include "crash_report/options/TScryerModuleOptions.h"

#include <algorithm>

namespace scryer {

void AutoCrashTimes::Record(const TScryerModuleOptions& options, orv::DateTime time)
{
    if (options.AutoCrashAction() == 0)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    // A time equal to the newest one is kept only once.
    if (!times_.empty() && times_.back() == time)
        return;
    times_.push_back(time);
    // A negative count counts as 0, which empties the list. Example: count 3 with 4 times drops
    // the oldest one.
    const size_t kept = size_t(std::max(0, options.AutoCrashCount()));
    if (times_.size() > kept)
        times_.erase(times_.begin(), times_.end() - std::ptrdiff_t(kept));
}

uint8_t AutoCrashTimes::DueAction(const TScryerModuleOptions& options, bool developmentHost) const
{
    const uint8_t action = options.AutoCrashAction();
    const int32_t count = options.AutoCrashCount();
    std::lock_guard<std::mutex> hold(lock_);
    if (developmentHost || action == 0 || count <= 0 || times_.size() != size_t(count))
        return 0;
    // Min and max are taken instead of the ends, so the order of the kept times does not matter.
    const auto [oldest, newest] = std::minmax_element(times_.begin(), times_.end());
    // Minutes become days: a 30-minute window is 30/1440 ≈ 0.0208, compared with the span between
    // the oldest and newest times.
    return *newest - *oldest <= options.AutoCrashWindowMinutes() / 1440.0 ? action : 0;
}

std::vector<orv::DateTime> AutoCrashTimes::Times() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return times_;
}

void AutoCrashTimes::Clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    times_.clear();
}

AutoCrashTimes& RecordedExceptionTimes()
{
    static AutoCrashTimes times;
    return times;
}

} // namespace scryer
