/*
 * Converts date-times between the double form, millisecond TimeStamps and calendar fields, and
 * formats and parses them as text under a FormatSettings. Every decoder goes through
 * DateTimeToTimeStamp, so all fields come from the same rounded millisecond total.
 * DateTimeFormatter walks a pattern once, decoding the value lazily and expanding patterns named
 * in the settings. DateTimeScanner keeps a cursor that the Try* parsers advance and then require
 * to reach the end. The throwing functions wrap the Try* ones and raise EConvertError.
 */
#include "holm/server/common/runtime/orvDates.h"

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/runtime/orvNumbers.h"
#include "holm/server/common/runtime/orvSysErrors.h"
#include "holm/server/common/runtime/orvText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace orv {

namespace {

// Days before each month, indexed [leap][month - 1]; entry 12 is the year length, so table[m] -
// table[m - 1] is the length of month m.
constexpr int kDaysBeforeMonth[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Largest whole-day magnitude whose day number still fits 32 bits.
constexpr double kMaxDays = double(std::numeric_limits<int32_t>::max() - DateDelta);

} // namespace

// Rounds once on the total milliseconds, so the carry into the next day happens before the split.
// Example: -1.25 gives -108000000 ms, whose magnitude splits into 1 day and 21600000 ms (06:00);
// only the day takes the sign, so Date = DateDelta - 1.
TimeStamp DateTimeToTimeStamp(DateTime value)
{
    // NaN, infinities and magnitudes above kMaxDays fail before any integer conversion.
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        throw EConvertError("Invalid date/time value");
    int64_t total = static_cast<int64_t>(std::nearbyint(value * MSecsPerDay));
    // Splitting the magnitude keeps Time non-negative; truncating division of a negative total
    // would give negative milliseconds.
    int64_t magnitude = total < 0 ? -total : total;
    int64_t days = magnitude / MSecsPerDay;
    TimeStamp stamp;
    stamp.Time = static_cast<int32_t>(magnitude % MSecsPerDay);
    stamp.Date = static_cast<int32_t>((total < 0 ? -days : days) + DateDelta);
    return stamp;
}

// Inverse of DateTimeToTimeStamp: before DateDelta the fraction is subtracted, so Date = DateDelta
// - 1 with Time = 21600000 gives -1 - 0.25 = -1.25.
DateTime TimeStampToDateTime(TimeStamp stamp)
{
    if (stamp.Date <= 0 || stamp.Time < 0)
        throw EConvertError("'" + std::to_string(stamp.Date) + "." + std::to_string(stamp.Time) +
                            "' is not a valid timestamp");
    double days = double(stamp.Date) - DateDelta;
    double time = double(stamp.Time) / MSecsPerDay;
    return days < 0 ? days - time : days + time;
}

int64_t TimeStampToMSecs(TimeStamp stamp) { return int64_t(stamp.Date) * MSecsPerDay + stamp.Time; }

// Round-trips TimeStampToMSecs for Date >= 0 and Time in [0, MSecsPerDay).
TimeStamp MSecsToTimeStamp(int64_t msecs)
{
    TimeStamp stamp;
    stamp.Date = static_cast<int32_t>(msecs / MSecsPerDay);
    stamp.Time = static_cast<int32_t>(msecs % MSecsPerDay);
    return stamp;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    const int* table = kDaysBeforeMonth[IsLeapYear(year)];
    return table[month] - table[month - 1];
}

// Counts the day number from 0001-01-01 = 1, then shifts by DateDelta. Example: 1899-12-30 has y =
// 1898, so 692770 + 474 - 18 + 4 = 693230 days in earlier years, plus 334 before December and 30
// more; 693594 - DateDelta = 0.
bool TryEncodeDate(int year, int month, int day, DateTime& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int y = year - 1;
    int dayNumber = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(year)][month - 1] + day;
    value = dayNumber - DateDelta;
    return true;
}

// 06:00:00.000 is 21600000 / 86400000 = 0.25; the int product peaks at 86399999.
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    value = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

DateTime EncodeDate(int year, int month, int day)
{
    DateTime v;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError("Invalid argument to date encode");
    return v;
}

DateTime EncodeTime(int hour, int minute, int second, int msec)
{
    DateTime v;
    if (!TryEncodeTime(hour, minute, second, msec, v))
        throw EConvertError("Invalid argument to time encode");
    return v;
}

// Reads the rounded TimeStamp, so a value less than half a millisecond before midnight decodes as
// the next day, just as DecodeTime does. Day numbers of 0 or below give 0/0/0.
void DecodeDate(DateTime value, int& year, int& month, int& day)
{
    int32_t dayNumber = DateTimeToTimeStamp(value).Date;
    if (dayNumber <= 0) {
        year = month = day = 0;
        return;
    }
    // Zero-based index peeled into 400-, 100-, 4- and 1-year cycles of 146097, 36524, 1461 and 365
    // days. Example: day 693594 leaves t = 693593; 4 cycles give 1601, 2 centuries give 1801, 24
    // four-year blocks give 1897 and 2 years give 1899, with t = 363.
    int t = dayNumber - 1;
    int y = 1 + 400 * (t / 146097);
    t %= 146097;
    int i = t / 36524;
    t %= 36524;
    if (i == 4) { // the last day of a 400-year cycle
        --i;
        t += 36524;
    }
    y += 100 * i;
    y += 4 * (t / 1461);
    t %= 1461;
    i = t / 365;
    t %= 365;
    // A quotient of 4 only occurs at t = 1460, which is December 31 of the block's leap year, so
    // the year stays at index 3 with t = 365.
    if (i == 4) {
        --i;
        t += 365;
    }
    y += i;
    const int* table = kDaysBeforeMonth[IsLeapYear(y)];
    // t = 363 in a common year stops at m = 12 (334 <= 363 < 365), giving day 363 - 334 + 1 = 30.
    int m = 1;
    while (t >= table[m])
        ++m;
    year = y;
    month = m;
    day = t - table[m - 1] + 1;
}

void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec)
{
    int32_t ms = DateTimeToTimeStamp(value).Time;
    hour = ms / 3600000;
    minute = ms / 60000 % 60;
    second = ms / 1000 % 60;
    msec = ms % 1000;
}

// The + 7 keeps negative remainders in range. DateDelta 693594 leaves 6, so 1899-12-30 gives 7,
// Saturday.
int DayOfWeek(DateTime value)
{
    int32_t dayNumber = DateTimeToTimeStamp(value).Date;
    return (dayNumber % 7 + 7) % 7 + 1;
}

DateTime Now() { return CurrentClock().Now(); }
DateTime Date() { return std::trunc(Now()); }

int CurrentYear()
{
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

namespace {

// Run sends the pattern through Append, which writes into out_ and expands patterns taken from fs_
// one level deep. The date fields and the time fields are each decoded at most once, on the first
// token that needs them. fs_ is held by reference and must outlive the formatter.
class DateTimeFormatter {
public:
    DateTimeFormatter(DateTime value, const FormatSettings& fs) : value_(value), fs_(fs) {}

    std::string Run(std::string_view format)
    {
        Append(format.empty() ? std::string_view("C") : format, 0);
        return out_;
    }

private:
    void GetDate()
    {
        if (!dateDecoded_) {
            DecodeDate(value_, year_, month_, day_);
            dateDecoded_ = true;
        }
    }
    void GetTime()
    {
        if (!timeDecoded_) {
            DecodeTime(value_, hour_, minute_, second_, msec_);
            timeDecoded_ = true;
        }
    }
    void Number(int n, int digits)
    {
        std::string s = std::to_string(n);
        if (static_cast<int>(s.size()) < digits)
            out_.append(static_cast<size_t>(digits) - s.size(), '0');
        out_ += s;
    }
    int WeekDay() { return DayOfWeek(value_) - 1; }
    // at must not exceed s.size(); the callers pass p < f.size() or i - 1.
    static bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix)
    {
        return s.size() - at >= prefix.size() && SameText(s.substr(at, prefix.size()), prefix);
    }

    // Nested patterns (ddddd, c, t...) expand one level deep at most, so a pattern naming itself
    // cannot recurse without end.
    void Append(std::string_view f, int level)
    {
        // Level 0 is the caller's pattern and level 1 a pattern it names; patterns named from
        // level 1 produce nothing.
        if (level >= 2)
            return;
        // Holds the latest letter token. Separators do not reset it, so in "hh:mm" the M follows H
        // and becomes N (minutes). use12Hour, once set, lasts for the rest of this pattern.
        char lastToken = ' ';
        bool use12Hour = false;
        size_t i = 0;
        while (i < f.size()) {
            char starter = f[i++];
            char token = AsciiUpper(starter);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            // takeCount only extends runs of the very same character, so "dD" is two one-letter
            // tokens.
            size_t count = 1;
            auto takeCount = [&] {
                while (i < f.size() && f[i] == starter) {
                    ++i;
                    ++count;
                }
            };
            switch (token) {
            case 'Y':
                takeCount();
                GetDate();
                // yy gives year % 100 (2024 -> "24"); three or more letters give the full year.
                if (count <= 2)
                    Number(year_ % 100, 2);
                else
                    Number(year_, 4);
                break;
            case 'M':
                takeCount();
                GetDate();
                if (month_ < 1)
                    Number(0, int(std::min<size_t>(count, 2)));
                else if (count <= 2)
                    Number(month_, int(count));
                else
                    out_ += count == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
                break;
            case 'D':
                takeCount();
                // d and dd give the day of month, ddd and dddd the day names, ddddd the short
                // date, and six or more letters the long date.
                if (count <= 2) {
                    GetDate();
                    Number(day_, int(count));
                } else if (count == 3)
                    out_ += fs_.ShortDayNames[WeekDay()];
                else if (count == 4)
                    out_ += fs_.LongDayNames[WeekDay()];
                else
                    Append(count == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat, level + 1);
                break;
            case 'H': {
                takeCount();
                GetTime();
                // A 12-hour clock when an am/pm marker follows before the next hour.
                bool quoted = false;
                // Looks ahead, skipping quoted text, for a marker before the next h. Only am/pm,
                // a/p or ampm selects 12 hours, and any other a ends the search.
                for (size_t p = i; p < f.size(); ++p) {
                    char c = f[p];
                    if (c == '\'' || c == '"')
                        quoted = !quoted;
                    else if (!quoted && (c == 'H' || c == 'h'))
                        break;
                    else if (!quoted && (c == 'A' || c == 'a')) {
                        if (StartsWithNoCase(f, p, "am/pm") || StartsWithNoCase(f, p, "a/p") ||
                            StartsWithNoCase(f, p, "ampm"))
                            use12Hour = true;
                        break;
                    }
                }
                int h = hour_;
                if (use12Hour)
                    h = h == 0 ? 12 : h > 12 ? h - 12 : h;
                Number(h, int(std::min<size_t>(count, 2)));
                break;
            }
            case 'N':
                takeCount();
                GetTime();
                Number(minute_, int(std::min<size_t>(count, 2)));
                break;
            case 'S':
                takeCount();
                GetTime();
                Number(second_, int(std::min<size_t>(count, 2)));
                break;
            case 'Z':
                takeCount();
                GetTime();
                // z and zz are unpadded, while three or more letters pad to three: 5 ms is "5" or
                // "005".
                Number(msec_, count < 3 ? 1 : 3);
                break;
            case 'T':
                takeCount();
                Append(count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
                break;
            case 'A': {
                GetTime();
                size_t at = i - 1;
                if (StartsWithNoCase(f, at, "am/pm")) {
                    // Copies one half of the pattern's own text, keeping its case: "AM/PM" at
                    // 15:00 writes "PM", and "am/pm" at 09:00 writes "am".
                    out_ += f.substr(hour_ >= 12 ? at + 3 : at, 2);
                    i = at + 5;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, at, "a/p")) {
                    out_ += f.substr(hour_ >= 12 ? at + 2 : at, 1);
                    i = at + 3;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, at, "ampm")) {
                    out_ += hour_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
                    i = at + 4;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, at, "aaaa")) {
                    out_ += fs_.LongDayNames[WeekDay()];
                    i = at + 4;
                } else if (StartsWithNoCase(f, at, "aaa")) {
                    out_ += fs_.ShortDayNames[WeekDay()];
                    i = at + 3;
                } else
                    out_ += starter;
                break;
            }
            // The time follows only when hours, minutes or seconds are non-zero; milliseconds
            // alone leave it out.
            case 'C':
                takeCount();
                Append(fs_.ShortDateFormat, level + 1);
                GetTime();
                if (hour_ != 0 || minute_ != 0 || second_ != 0) {
                    out_ += ' ';
                    Append(fs_.LongTimeFormat, level + 1);
                }
                break;
            case '/':
                if (fs_.DateSeparator)
                    out_ += fs_.DateSeparator;
                break;
            case ':':
                if (fs_.TimeSeparator)
                    out_ += fs_.TimeSeparator;
                break;
            case '\'':
            case '"': {
                size_t end = f.find(starter, i);
                if (end == std::string_view::npos)
                    end = f.size();
                out_ += f.substr(i, end - i);
                i = std::min(end + 1, f.size());
                break;
            }
            default: out_ += starter;
            }
        }
    }

    DateTime value_;
    const FormatSettings& fs_;
    std::string out_;
    bool dateDecoded_ = false, timeDecoded_ = false;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

// Reading dates and times: a cursor over the text with the settings' separators.
class DateTimeScanner {
public:
    // pos_ carries over between ScanDate and ScanTime, so a date and then a time are read in
    // sequence; every reader skips spaces first. s_ must outlive the scanner.
    DateTimeScanner(std::string_view s, const FormatSettings& fs) : s_(s), fs_(fs) {}

    bool AtEnd()
    {
        Blanks();
        return pos_ >= s_.size();
    }
    void Rewind() { pos_ = 0; }

    bool ScanDate(DateTime& value)
    {
        // The order follows the first of Y, E, M or D in ShortDateFormat (c & 0xDF upper-cases
        // ASCII letters), with month first when none appears: "dd/mm/yyyy" gives DMY.
        enum { MDY, DMY, YMD } order = MDY;
        for (char c : fs_.ShortDateFormat) {
            char u = static_cast<char>(c & 0xDF);
            if (u == 'Y' || u == 'E') {
                order = YMD;
                break;
            }
            if (u == 'M') {
                order = MDY;
                break;
            }
            if (u == 'D') {
                order = DMY;
                break;
            }
        }
        int n1, n2, n3, l1, l2, l3;
        // Needs two numbers around a date separator; a '\0' separator never matches, so then
        // nothing parses.
        if (!Number(n1, l1) || !Char(fs_.DateSeparator) || !Number(n2, l2))
            return false;
        int y, m, d, yearLength;
        if (Char(fs_.DateSeparator)) {
            if (!Number(n3, l3))
                return false;
            switch (order) {
            case MDY: y = n3, yearLength = l3, m = n1, d = n2; break;
            case DMY: y = n3, yearLength = l3, m = n2, d = n1; break;
            default: y = n1, yearLength = l1, m = n2, d = n3; break;
            }
            // One- or two-digit years go into the window. With a current year of 2024 and a window
            // of 50 the pivot is 1974: 80 becomes 1980, and 30 becomes 1930 and then 2030, as it
            // lies below the pivot.
            if (yearLength <= 2) {
                int pivot = CurrentYear() - fs_.TwoDigitYearCenturyWindow;
                y += pivot - pivot % 100;
                if (fs_.TwoDigitYearCenturyWindow > 0 && y < pivot)
                    y += 100;
            }
        } else {
            // Two numbers are the day and month of the current year; YMD reads month first here,
            // like MDY.
            y = CurrentYear();
            if (order == DMY)
                d = n1, m = n2;
            else
                m = n1, d = n2;
        }
        Char('.');
        return TryEncodeDate(y, m, d, value);
    }

    // A marker may come before or after the digits, and one before takes precedence. With a marker
    // the hour must be 1..12: 12 AM -> 0, 12 PM -> 12, 3 PM -> 15.
    bool ScanTime(DateTime& value)
    {
        int base = Marker();
        int hour, minute = 0, second = 0, msec = 0, length;
        if (!Number(hour, length))
            return false;
        if (Char(fs_.TimeSeparator)) {
            if (!Number(minute, length))
                return false;
            if (Char(fs_.TimeSeparator)) {
                if (!Number(second, length))
                    return false;
                if (Char(fs_.DecimalSeparator) && !Fraction(msec))
                    return false;
            }
        }
        if (base < 0)
            base = Marker();
        if (base >= 0) {
            if (hour == 0 || hour > 12)
                return false;
            hour = (hour == 12 ? 0 : hour) + base;
        }
        return TryEncodeTime(hour, minute, second, msec, value);
    }

private:
    void Blanks()
    {
        while (pos_ < s_.size() && s_[pos_] == ' ')
            ++pos_;
    }
    // Up to 4 digits (more would not fit a date part anyway).
    bool Number(int& n, int& length)
    {
        Blanks();
        size_t start = pos_;
        n = 0;
        // Reads at most four digits: "12345" reads 1234 and leaves the 5 for the next reader.
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - start < 4)
            n = n * 10 + (s_[pos_++] - '0');
        length = static_cast<int>(pos_ - start);
        return length > 0;
    }
    // Digits after the decimal separator as a fraction of a second, in milliseconds.
    bool Fraction(int& msec)
    {
        // Digits weigh 100, 10 and 1 ms, and later ones 0, so "5" gives 500 and "123456" gives
        // 123. No spaces are skipped before the digits.
        size_t start = pos_;
        msec = 0;
        int scale = 100;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            msec += (s_[pos_++] - '0') * scale;
            scale /= 10;
        }
        return pos_ > start;
    }
    bool Char(char c)
    {
        Blanks();
        if (c != '\0' && pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Text(std::string_view symbol)
    {
        Blanks();
        // An empty symbol never matches, so empty AM/PM settings fall through to the literal AM
        // and PM in Marker.
        if (!symbol.empty() && s_.size() - pos_ >= symbol.size() &&
            AnsiSameText(s_.substr(pos_, symbol.size()), symbol)) {
            pos_ += symbol.size();
            return true;
        }
        return false;
    }
    // 0 for an AM marker, 12 for PM, -1 for none.
    int Marker()
    {
        if (Text(fs_.TimeAMString) || Text("AM"))
            return 0;
        if (Text(fs_.TimePMString) || Text("PM"))
            return 12;
        return -1;
    }

    std::string_view s_;
    const FormatSettings& fs_;
    size_t pos_ = 0;
};

[[noreturn]] void RaiseNotDate(std::string_view s, const char* what)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

} // namespace

std::string FormatDateTime(std::string_view format, DateTime value, const FormatSettings& fs)
{
    return DateTimeFormatter(value, fs).Run(format);
}

std::string DateToStr(DateTime value, const FormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(DateTime value, const FormatSettings& fs) { return FormatDateTime("tt", value, fs); }
std::string DateTimeToStr(DateTime value, const FormatSettings& fs) { return FormatDateTime("c", value, fs); }

bool TryStrToDate(std::string_view s, DateTime& value, const FormatSettings& fs)
{
    DateTimeScanner scan(s, fs);
    return scan.ScanDate(value) && scan.AtEnd();
}

bool TryStrToTime(std::string_view s, DateTime& value, const FormatSettings& fs)
{
    DateTimeScanner scan(s, fs);
    return scan.ScanTime(value) && scan.AtEnd();
}

// Reads a date with an optional time on one scanner; failing that, a new scanner reads the whole
// text from the start as a time alone.
bool TryStrToDateTime(std::string_view s, DateTime& value, const FormatSettings& fs)
{
    DateTimeScanner scan(s, fs);
    DateTime date = 0, time = 0;
    if (scan.ScanDate(date) && (scan.AtEnd() || (scan.ScanTime(time) && scan.AtEnd()))) {
        // For a negative date the time is subtracted, so its magnitude still gives the time of
        // day.
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    return TryStrToTime(s, value, fs);
}

DateTime StrToDate(std::string_view s, const FormatSettings& fs)
{
    DateTime v;
    if (!TryStrToDate(s, v, fs))
        RaiseNotDate(s, "date");
    return v;
}

DateTime StrToTime(std::string_view s, const FormatSettings& fs)
{
    DateTime v;
    if (!TryStrToTime(s, v, fs))
        RaiseNotDate(s, "time");
    return v;
}

DateTime StrToDateTime(std::string_view s, const FormatSettings& fs)
{
    DateTime v;
    if (!TryStrToDateTime(s, v, fs))
        RaiseNotDate(s, "date and time");
    return v;
}

} // namespace orv
