/*
 * Reads variables with getenv, and takes the UTC offset from tm_gmtoff of the local broken-down
 * time, which already includes daylight saving.
 */
#include "crash_report/base/EnvironmentValue.h"

#include <cstdlib>
#include <ctime>

namespace scryer {

std::string EnvironmentValue(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

int UtcOffsetMinutes()
{
    time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

} // namespace scryer
