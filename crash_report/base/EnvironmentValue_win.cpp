/*
 * Reads variables with GetEnvironmentVariableA and derives the UTC offset from the time-zone bias.
 */
#include "crash_report/base/EnvironmentValue.h"

#include <windows.h>

namespace scryer {

std::string EnvironmentValue(const std::string& name)
{
    // 1024 bytes first; the variable may grow between the calls, so retry while it does.
    std::string buffer(1024, '\0');
    for (;;) {
        DWORD length = GetEnvironmentVariableA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        // Zero means unset or empty, and both cases give "".
        if (length == 0)
            return std::string();
        // When the value fits, the length returned excludes the NUL. When it does not, the call
        // returns the size needed including the NUL, and the next attempt allocates that size.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length, '\0');
    }
}

int UtcOffsetMinutes()
{
    TIME_ZONE_INFORMATION zone = {};
    DWORD which = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    else if (which == TIME_ZONE_ID_STANDARD)
        bias += zone.StandardBias;
    // Bias is UTC minus local time, so it is negated: a bias of -330 gives +330.
    return -static_cast<int>(bias);
}

} // namespace scryer
