/*
 * Builds the fixed Brazilian and invariant settings and holds the module's single mutable copy.
 * Brazilian() changes only the name arrays, so its separators and patterns are the struct's
 * defaults. DefaultFormatSettings() creates its copy from the platform's InitialFormatSettings on
 * the first call, and FormatSettingsScope swaps that copy for the lifetime of a scope.
 */
#include "holm/server/common/runtime/orvFormatSettings.h"

namespace orv {

FormatSettings FormatSettings::Brazilian()
{
    FormatSettings fs;
    fs.ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    fs.LongMonthNames = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                         "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    fs.ShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    fs.LongDayNames = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                       "quinta-feira", "sexta-feira",   "sábado"};
    return fs;
}

FormatSettings FormatSettings::Invariant()
{
    FormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    fs.DateSeparator = '-';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongDateFormat = "dddd, mmmm d, yyyy";
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = "AM";
    fs.TimePMString = "PM";
    fs.CurrencyString = "$";
    fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
    fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return fs;
}

FormatSettings& DefaultFormatSettings()
{
    static FormatSettings settings = platform::InitialFormatSettings();
    return settings;
}

// Copies the current settings before overwriting them, and the destructor assigns the copy back,
// so nested scopes unwind in reverse order.
FormatSettingsScope::FormatSettingsScope(const FormatSettings& settings) : saved_(DefaultFormatSettings())
{
    DefaultFormatSettings() = settings;
}

// Only the two separators change; the rest of the current settings stays, and all of it is
// restored on exit.
FormatSettingsScope::FormatSettingsScope(char decimalSeparator, char thousandSeparator)
    : saved_(DefaultFormatSettings())
{
    DefaultFormatSettings().DecimalSeparator = decimalSeparator;
    DefaultFormatSettings().ThousandSeparator = thousandSeparator;
}

FormatSettingsScope::~FormatSettingsScope() { DefaultFormatSettings() = saved_; }

} // namespace orv
