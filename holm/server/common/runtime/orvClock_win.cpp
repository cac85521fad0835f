// The machine's wall clock through Win32.
#include "holm/server/common/runtime/orvClock.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <windows.h>

namespace orv::platform {

double LocalNow()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return EncodeDate(t.wYear, t.wMonth, t.wDay) + EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

} // namespace orv::platform
