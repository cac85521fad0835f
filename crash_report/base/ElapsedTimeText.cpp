/*
 * Turns a fractional day count into text such as "1 day, 2 hours, 5 seconds". Zero days, hours and
 * minutes are left out, but seconds always appear.
 */
#include "crash_report/base/ElapsedTimeText.h"

#include <cmath>

namespace scryer {

namespace {

void AppendPart(std::string& out, long long value, const char* unit, bool last)
{
    out += std::to_string(value);
    out += ' ';
    out += unit;
    // The plural "s" is added only above one, so zero reads "0 second".
    if (value > 1)
        out += 's';
    if (!last)
        out += ", ";
}

} // namespace

std::string ElapsedTimeText(double days)
{
    double seconds = std::round(days * 86400.0);
    // Beyond a few million years the text is meaningless anyway; the bound keeps the cast defined.
    long long total = (std::isfinite(seconds) && seconds > 0) ? static_cast<long long>(std::fmin(seconds, 1e15)) : 0;
    long long dayCount = total / 86400;
    // Trace: 1.5 days is 129600 seconds, which gives 1 day, 12 hours and 0 minutes, so the text is
    // "1 day, 12 hours, 0 second".
    long long hours = total / 3600 % 24;
    long long minutes = total / 60 % 60;
    std::string out;
    if (dayCount != 0)
        AppendPart(out, dayCount, "day", false);
    if (hours != 0)
        AppendPart(out, hours, "hour", false);
    if (minutes != 0)
        AppendPart(out, minutes, "minute", false);
    AppendPart(out, total % 60, "second", true);
    return out;
}

} // namespace scryer
