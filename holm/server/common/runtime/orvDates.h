#pragma once

#include "holm/server/common/runtime/orvFormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// ---------------------------------------------------------------------------------------------
// Date and time. A date-time is a double: days since 1899-12-30 in the integer part, the time of
// day as the fraction. For negative values the fraction's magnitude is the time: -1.25 is
// 1899-12-29 06:00.
// ---------------------------------------------------------------------------------------------
using DateTime = double;

constexpr int32_t MSecsPerDay = 86400000;
// Day number of 1899-12-30 counted from 0001-01-01 as day 1.
constexpr int32_t DateDelta = 693594;

struct TimeStamp {
    int32_t Time = 0; // milliseconds since midnight
    int32_t Date = 0; // day number, 0001-01-01 = 1
    friend bool operator==(TimeStamp a, TimeStamp b) { return a.Time == b.Time && a.Date == b.Date; }
};

// Total milliseconds rounded to the nearest (halves to even), then split: 23:59:59.9996 becomes
// the next day at 0 ms. Non-finite or out-of-range values raise EConvertError.
TimeStamp DateTimeToTimeStamp(DateTime value);
// Rejects a day number <= 0 or negative milliseconds with EConvertError
// "'<date>.<time>' is not a valid timestamp".
DateTime TimeStampToDateTime(TimeStamp stamp);
int64_t TimeStampToMSecs(TimeStamp stamp);
// Truncating split (negative totals give a negative day and negative milliseconds).
TimeStamp MSecsToTimeStamp(int64_t msecs);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, DateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime& value);
// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(DateTime value, int& year, int& month, int& day);
void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(DateTime value);
// Wall-clock now from the installed clock (see orvClock.h).
DateTime Now();
DateTime Date();
int CurrentYear();

// Pattern formatting (case-insensitive letters): d dd ddd dddd ddddd(short date) dddddd(long date),
// m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, am/pm a/p
// ampm, c, "/" date separator, ":" time separator, '...' and "..." literals. Stamps such as
// "ddmmyyyyhhnnsszzz" and "yyyymmddhhnnss" come out as plain digits.
std::string FormatDateTime(std::string_view format, DateTime value, const FormatSettings& fs = DefaultFormatSettings());
std::string DateToStr(DateTime value, const FormatSettings& fs = DefaultFormatSettings());
std::string TimeToStr(DateTime value, const FormatSettings& fs = DefaultFormatSettings());
// Short date, plus the long time unless the time is midnight.
std::string DateTimeToStr(DateTime value, const FormatSettings& fs = DefaultFormatSettings());
// Parsers following the order (d/m/y) of ShortDateFormat and the settings' separators; a two-
// number date takes the current year; two-digit years use TwoDigitYearCenturyWindow; a time
// is h[:n[:s[<decimal separator>fraction]]] with optional AM/PM. Failures raise EConvertError
// "'<text>' is not a valid date" / "... valid time" / "... valid date and time".
DateTime StrToDate(std::string_view s, const FormatSettings& fs = DefaultFormatSettings());
DateTime StrToTime(std::string_view s, const FormatSettings& fs = DefaultFormatSettings());
DateTime StrToDateTime(std::string_view s, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToDate(std::string_view s, DateTime& value, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToTime(std::string_view s, DateTime& value, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToDateTime(std::string_view s, DateTime& value, const FormatSettings& fs = DefaultFormatSettings());

} // namespace orv
