/*
 * Finds the local zone's bias at a given local time by converting it to UTC with the system's zone
 * rules and subtracting. When the conversion fails, it falls back to the zone information in
 * effect now.
 */
#include "crash_report/base/MailDate.h"

#include <windows.h>

namespace scryer {

int LocalBiasMinutesAt(orv::DateTime local)
{
    int year, month, day, hour, minute, second, msec;
    orv::DecodeDate(local, year, month, day);
    orv::DecodeTime(local, hour, minute, second, msec);
    SYSTEMTIME localTime = {};
    localTime.wYear = static_cast<WORD>(year);
    localTime.wMonth = static_cast<WORD>(month);
    localTime.wDay = static_cast<WORD>(day);
    localTime.wHour = static_cast<WORD>(hour);
    localTime.wMinute = static_cast<WORD>(minute);
    localTime.wSecond = static_cast<WORD>(second);
    SYSTEMTIME utc;
    FILETIME localFile, utcFile;
    if (TzSpecificLocalTimeToSystemTime(nullptr, &localTime, &utc) && SystemTimeToFileTime(&localTime, &localFile) &&
        SystemTimeToFileTime(&utc, &utcFile)) {
        const auto asInt = [](const FILETIME& f) {
            return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
        };
        // File times count 100-nanosecond units, so dividing by 600,000,000 gives minutes; local
        // 08:00 with UTC 02:30 gives -330.
        return static_cast<int>((asInt(utcFile) - asInt(localFile)) / (60 * 10000000LL));
    }
    TIME_ZONE_INFORMATION zone;
    const DWORD kind = GetTimeZoneInformation(&zone);
    // This fallback ignores the given date: DaylightBias is added only when the system reports
    // daylight time at present.
    return static_cast<int>(zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0));
}

} // namespace scryer
