/*
 * Builds the module's initial settings from the Windows user locale, starting from the Brazilian
 * values and replacing each one the locale supplies. Text, first characters and numeric flags all
 * come through LocaleText, which falls back when GetLocaleInfoA gives nothing. Time patterns are
 * composed from hour flags rather than copied.
 */
#include "holm/server/common/runtime/orvFormatSettings.h"

#include "holm/server/common/runtime/orvNumbers.h"

#include <windows.h>

namespace orv {

namespace {

std::string LocaleText(LCTYPE type, const std::string& fallback)
{
    char buffer[256];
    int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    // GetLocaleInfoA counts the terminating null, so n > 1 means at least one character, and n - 1
    // drops the null; 0 (failure) or 1 (empty) gives the fallback.
    return n > 1 ? std::string(buffer, static_cast<size_t>(n - 1)) : fallback;
}

char LocaleChar(LCTYPE type, char fallback)
{
    std::string s = LocaleText(type, std::string(1, fallback));
    return s.empty() ? fallback : s[0];
}

int LocaleNumber(LCTYPE type)
{
    int32_t n = 0;
    // Unparsable text also gives 0.
    return TryStrToInt(LocaleText(type, "0"), n) ? n : 0;
}

// The user's locale; whatever it does not give keeps the Brazilian value.
FormatSettings SettingsFromLocale()
{
    FormatSettings fs = FormatSettings::Brazilian();
    fs.DecimalSeparator = LocaleChar(LOCALE_SDECIMAL, fs.DecimalSeparator);
    fs.ThousandSeparator = LocaleChar(LOCALE_STHOUSAND, fs.ThousandSeparator);
    fs.DateSeparator = LocaleChar(LOCALE_SDATE, fs.DateSeparator);
    fs.TimeSeparator = LocaleChar(LOCALE_STIME, fs.TimeSeparator);
    fs.ShortDateFormat = LocaleText(LOCALE_SSHORTDATE, fs.ShortDateFormat);
    fs.LongDateFormat = LocaleText(LOCALE_SLONGDATE, fs.LongDateFormat);
    fs.TimeAMString = LocaleText(LOCALE_S1159, fs.TimeAMString);
    fs.TimePMString = LocaleText(LOCALE_S2359, fs.TimePMString);
    fs.CurrencyString = LocaleText(LOCALE_SCURRENCY, fs.CurrencyString);
    // Time formats are built from the hour flags, as the locale's own patterns use letters
    // ("H", "tt") that mean something else here.
    std::string hour = LocaleNumber(LOCALE_ITLZERO) == 0 ? "h" : "hh";
    std::string prefix, suffix;
    // When ITIME is 0, an AMPM marker is added: after the time when ITIMEMARKPOSN is 0, and before
    // it otherwise.
    if (LocaleNumber(LOCALE_ITIME) == 0) {
        if (LocaleNumber(LOCALE_ITIMEMARKPOSN) == 0)
            suffix = " AMPM";
        else
            prefix = "AMPM ";
    }
    // ":mm" reads as minutes because it follows the hour; the formatter turns an M after H into N.
    fs.ShortTimeFormat = prefix + hour + ":mm" + suffix;
    fs.LongTimeFormat = prefix + hour + ":mm:ss" + suffix;
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = LocaleText(LOCALE_SABBREVMONTHNAME1 + i, fs.ShortMonthNames[i]);
        fs.LongMonthNames[i] = LocaleText(LOCALE_SMONTHNAME1 + i, fs.LongMonthNames[i]);
    }
    for (int i = 0; i < 7; ++i) { // the locale counts from Monday, the names here from Sunday
        // Sunday (i = 0) reads the locale's seventh day, and Monday (i = 1) reads its first.
        int day = (i + 6) % 7;
        fs.ShortDayNames[i] = LocaleText(LOCALE_SABBREVDAYNAME1 + day, fs.ShortDayNames[i]);
        fs.LongDayNames[i] = LocaleText(LOCALE_SDAYNAME1 + day, fs.LongDayNames[i]);
    }
    return fs;
}

} // namespace

FormatSettings platform::InitialFormatSettings() { return SettingsFromLocale(); }

} // namespace orv
