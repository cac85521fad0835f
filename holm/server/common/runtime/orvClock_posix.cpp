// The machine's wall clock through the C library.
#include "holm/server/common/runtime/orvClock.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <chrono>
#include <ctime>

namespace orv::platform {

double LocalNow()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds come from the same instant as the seconds; a negative remainder, possible
    // before the epoch, is clamped to 0.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm t{};
    localtime_r(&seconds, &t);
    // A leap second (tm_sec 60) is clamped to 59.
    return EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
           EncodeTime(t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, ms < 0 ? 0 : ms);
}

} // namespace orv::platform
