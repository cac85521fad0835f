/*
 * Finds the local zone's bias at a given local time by letting mktime resolve it, daylight saving
 * included.
 */
#include "crash_report/base/MailDate.h"

#include <ctime>

namespace scryer {

int LocalBiasMinutesAt(orv::DateTime local)
{
    int year, month, day, hour, minute, second, msec;
    orv::DecodeDate(local, year, month, day);
    orv::DecodeTime(local, hour, minute, second, msec);
    std::tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies at that time; tm_gmtoff is seconds
    // east of UTC, so 19800 (+05:30) gives -330.
    parts.tm_isdst = -1;
    if (mktime(&parts) == static_cast<time_t>(-1))
        return 0;
    return static_cast<int>(-parts.tm_gmtoff / 60);
}

} // namespace scryer
