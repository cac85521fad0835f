/*
 * Formats a local date and time as a mail header date with its zone offset, taking the offset from
 * LocalBiasMinutesAt when none is given. Dialog dates are formatted with invariant settings.
 */
#include "crash_report/base/MailDate.h"

#include <cstdio>
#include <cstdlib>

namespace scryer {

std::string MailDateText(orv::DateTime local, int biasMinutes)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int year, month, day, hour, minute, second, msec;
    orv::DecodeDate(local, year, month, day);
    orv::DecodeTime(local, hour, minute, second, msec);
    // The bias is UTC minus local, so its negation is the printed offset: a bias of -330 gives
    // 330, printed "+0530" (330 / 60 = 5, 330 % 60 = 30).
    const int offset = -biasMinutes;
    const int magnitude = std::abs(offset);
    char text[64];
    // Both tables are indexed one below the decoded values, so DayOfWeek and month are taken as
    // 1-based, with day 1 matching "Sun".
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDays[orv::DayOfWeek(local) - 1], day,
                  kMonths[month - 1], year, hour, minute, second, offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

std::string MailDateText(orv::DateTime local) { return MailDateText(local, LocalBiasMinutesAt(local)); }

std::string FormatDialogDate(orv::DateTime value)
{
    return orv::FormatDateTime("yyyy-mm-dd hh:nn:ss", value, orv::FormatSettings::Invariant());
}

} // namespace scryer
