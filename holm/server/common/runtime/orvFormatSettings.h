#pragma once

#include <array>
#include <string>

namespace orv {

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

namespace platform {
// The settings a module starts with: the user's locale under Windows, Brazilian natively
// (orvFormatSettings_win.cpp / orvFormatSettings_posix.cpp).
FormatSettings InitialFormatSettings();
} // namespace platform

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

} // namespace orv
