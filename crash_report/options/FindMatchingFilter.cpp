/*
 * Picks the first active exception filter that matches an exception, in list order, and clamps a
 * filter's stored choices to the values the rest of the library uses.
 */
#include "crash_report/options/FindMatchingFilter.h"

#include "crash_report/options/ClassChain.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <algorithm>

namespace scryer {

namespace {

bool KindHolds(uint8_t kind, bool handled)
{
    switch (kind) {
    case 0: return true;
    case 1: return handled;
    case 2: return !handled;
    default: return false;
    }
}

bool Matches(const TScryerExceptionFilter& filter, const FilterSubject& subject)
{
    if (!filter.Active)
        return false;
    if (subject.textOnly)
        return std::find(subject.classNames.begin(), subject.classNames.end(), filter.ExceptionClass) !=
               subject.classNames.end();
    return KindHolds(filter.KindCondition, subject.handled) &&
           HasAncestorNamed(subject.classNames, filter.ExceptionClass);
}

} // namespace

int FindMatchingFilter(const TScryerModuleOptions& options, const FilterSubject& subject)
{
    const auto& filters = options.Filters().Items();
    // The first match wins, so list order decides between two filters that cover the same class.
    for (size_t i = 0; i < filters.size(); ++i)
        if (Matches(filters[i], subject))
            return static_cast<int>(i);
    return -1;
}

// Choice 1 falls to the default and takes optionsDialogStyle, like any value above 4. For example,
// choice 3 gives style 2.
uint8_t FilterDialogStyle(uint8_t choice, uint8_t optionsDialogStyle)
{
    switch (choice) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return optionsDialogStyle;
    }
}

// For example, 5 becomes 2 and 1 stays 1.
uint8_t FilterHandling(uint8_t choice) { return choice > 2 ? 2 : choice; }

uint8_t FilterAction(uint8_t action) { return action > 2 ? 0 : action; }

} // namespace scryer
