// Dates as mail headers and dialogs write them.
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"

#include <string>

namespace scryer {

// "Sat, 12 Dec 2026 08:05:09 +0530": English day and month names and the zone as +hhmm/-hhmm with
// its minutes. biasMinutes is UTC minus local time (the system's sign: -330 for India).
std::string MailDateText(orv::DateTime local, int biasMinutes);
// The same with the local zone's offset in effect at that date and time.
std::string MailDateText(orv::DateTime local);
// The local zone's UTC minus local time, in minutes, at a local date and time.
int LocalBiasMinutesAt(orv::DateTime local);

// "yyyy-mm-dd hh:nn:ss".
std::string FormatDialogDate(orv::DateTime value);

} // namespace scryer
