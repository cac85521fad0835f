// The automatic-crash rule: a program that keeps failing is ended, or restarted, once
// AutoCrashCount exceptions have fallen within AutoCrashWindowMinutes.
#pragma once

#include "holm/server/common/runtime/orvDates.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// The times of the processed exceptions the rule counts, oldest first, at most AutoCrashCount.
class AutoCrashTimes {
public:
    // Keeps an exception's time when the options ask for an automatic action (AutoCrashAction not
    // 0); the oldest go beyond AutoCrashCount. The time of the newest kept again is not a further
    // exception: one processing may pass this more than once.
    void Record(const TScryerModuleOptions& options, orv::DateTime time);
    // The action due (1 terminate, 2 restart; 0 none): outside the development environment, with
    // an action set and exactly AutoCrashCount times kept, the newest no more than
    // AutoCrashWindowMinutes after the oldest.
    uint8_t DueAction(const TScryerModuleOptions& options, bool developmentHost) const;
    std::vector<orv::DateTime> Times() const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<orv::DateTime> times_;
};

// The process's record.
AutoCrashTimes& RecordedExceptionTimes();

} // namespace scryer
