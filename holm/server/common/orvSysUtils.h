// Run-time base shared by every unit: the exception hierarchy and the process-wide format
// settings. Messages are Windows-1252 bytes, as the system shows them.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace orv {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

#define ORV_EXCEPTION_CLASS(Name, Base)     \
    class Name : public Base {              \
    public:                                 \
        using Base::Base;                   \
    }

ORV_EXCEPTION_CLASS(EStreamError, Exception);
ORV_EXCEPTION_CLASS(EReadError, EStreamError);
ORV_EXCEPTION_CLASS(EWriteError, EStreamError);
ORV_EXCEPTION_CLASS(EConvertError, Exception);
ORV_EXCEPTION_CLASS(EVariantError, Exception);

// Faults of the processor and the system turned into exceptions, and the arithmetic failures that
// name the same conditions. Crash reports tell them from the program's own exceptions by this
// common ancestor.
ORV_EXCEPTION_CLASS(EExternal, Exception);
ORV_EXCEPTION_CLASS(EIntError, EExternal);
ORV_EXCEPTION_CLASS(EDivByZero, EIntError);
ORV_EXCEPTION_CLASS(ERangeError, EIntError);
ORV_EXCEPTION_CLASS(EIntOverflow, EIntError);
ORV_EXCEPTION_CLASS(EMathError, EExternal);
ORV_EXCEPTION_CLASS(EInvalidOp, EMathError);
ORV_EXCEPTION_CLASS(EZeroDivide, EMathError);
ORV_EXCEPTION_CLASS(EOverflow, EMathError);
ORV_EXCEPTION_CLASS(EUnderflow, EMathError);
ORV_EXCEPTION_CLASS(EAccessViolation, EExternal);
ORV_EXCEPTION_CLASS(EPrivilege, EExternal);
ORV_EXCEPTION_CLASS(EControlC, EExternal);
ORV_EXCEPTION_CLASS(EStackOverflow, EExternal);
ORV_EXCEPTION_CLASS(EExternalException, EExternal);

// A failed operating-system call: the system's text for the code.
class EOSError : public Exception {
public:
    EOSError(std::string message, uint32_t code) : Exception(std::move(message)), code_(code) {}
    uint32_t Code() const noexcept { return code_; }

private:
    uint32_t code_;
};

// Raises EOSError for the calling thread's last error (GetLastError, or errno natively).
[[noreturn]] void RaiseLastOSError();
// The system's message text for an error code.
std::string SysErrorMessage(uint32_t code);

// ---------------------------------------------------------------------------------------------
// Format settings. Every text <-> number/date conversion takes them from here, never from the C
// locale. One copy per module: the Windows build fills it once from the user's locale, the
// native build starts from Brazilian defaults. Tests replace it with FormatSettingsScope.
// ---------------------------------------------------------------------------------------------
struct FormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString;
    std::string TimePMString;
    std::string CurrencyString = "R$";
    // Two-digit years fall into the 100 years ending this many years after the current one.
    int TwoDigitYearCenturyWindow = 50;
    // Index 0 = January / Sunday.
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;
    std::array<std::string, 7> LongDayNames;

    // Brazilian defaults (the native build's settings).
    static FormatSettings Brazilian();
    // "." decimals, "," thousands, "yyyy-mm-dd", 24-hour times and English names: for texts
    // exchanged between programs, and for tests.
    static FormatSettings Invariant();
};

// This module's settings (created on first use, thread-safe). Reads are not locked: change them at
// start-up or in tests. Code that must re-assert a value on every call (a module entry point
// forcing "." decimals) should write only when the value differs, so that concurrent callers
// never write while others read.
FormatSettings& DefaultFormatSettings();

// Replaces DefaultFormatSettings() for the scope's lifetime (tests).
class FormatSettingsScope {
public:
    explicit FormatSettingsScope(const FormatSettings& settings);
    // Shorthand: the current settings with other separators.
    FormatSettingsScope(char decimalSeparator, char thousandSeparator);
    ~FormatSettingsScope();
    FormatSettingsScope(const FormatSettingsScope&) = delete;
    FormatSettingsScope& operator=(const FormatSettingsScope&) = delete;

private:
    FormatSettings saved_;
};

// ---------------------------------------------------------------------------------------------
// Texts. ASCII functions work byte-wise; the Ansi* ones also fold the Windows-1252 letters
// (à..þ <-> À..Þ, š ž œ ÿ <-> Š Ž Œ Ÿ), as the Windows ANSI functions do; ß and µ stay.
// ---------------------------------------------------------------------------------------------
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
// <0, 0, >0; byte order (CompareStr) or ASCII case-insensitive (CompareText).
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Windows-1252 case-insensitive (both sides upper-cased as AnsiUpperCase does), then byte order.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Remove control characters and blanks (bytes <= ' ') from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Windows-1252 <-> UTF-16; characters without a Windows-1252 byte become '?'.
std::u16string AnsiToWide(std::string_view s);
std::string WideToAnsi(std::u16string_view s);

// ---------------------------------------------------------------------------------------------
// Integers. Parsers accept leading blanks, a sign, and hexadecimal after "$", "0x" or "x"
// (up to 8 / 16 hex digits, taken as the two's complement bits). Anything else, an empty text
// or an out-of-range value raises EConvertError "'<text>' is not a valid integer value".
// ---------------------------------------------------------------------------------------------
std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
int32_t StrToIntDef(std::string_view s, int32_t fallback);
// "-1" / "0".
std::string BoolToStr(bool value);

// ---------------------------------------------------------------------------------------------
// Floating point. The parser takes blanks, a sign, digits with the settings' decimal separator
// (never the thousands separator) and an optional exponent "E[+-]digits"; failures raise
// EConvertError "'<text>' is not a valid floating point value". Results are correctly rounded.
// FloatToStr: 15 significant digits, shortest form, scientific ("1,5E-7", "1E20") when the
// exponent is below -4 or above 14; "NAN", "INF", "-INF".
// ---------------------------------------------------------------------------------------------
double StrToFloat(std::string_view s, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToFloat(std::string_view s, double& value, const FormatSettings& fs = DefaultFormatSettings());
std::string FloatToStr(double value, const FormatSettings& fs = DefaultFormatSettings());
// Pattern formatting: sections "pos;neg;zero", "0" and "#" digit places, "." decimal point,
// "," anywhere in the integer part turns on thousands grouping, "E+0"/"E-0" exponents, quoted
// literals. Rounds half away from zero on the value's 17 significant digits.
// FormatFloat("#,##0", 1234) = "1.234" with Brazilian settings.
std::string FormatFloat(std::string_view format, double value, const FormatSettings& fs = DefaultFormatSettings());

// Currency: a fixed-point value of 4 decimals held as an int64 scaled by 10000.
struct Currency {
    int64_t Scaled = 0;
    static constexpr int64_t Scale = 10000;
    friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};
// Nearest currency (halves to even, like the FPU); outside the range raises EConvertError.
Currency DoubleToCurrency(double value);
double CurrencyToDouble(Currency value);
// Up to 4 decimals, trailing zeros dropped ("12,5", "-0,0001", "3").
std::string CurrToStr(Currency value, const FormatSettings& fs = DefaultFormatSettings());
Currency StrToCurr(std::string_view s, const FormatSettings& fs = DefaultFormatSettings());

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
