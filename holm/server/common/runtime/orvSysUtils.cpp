/*
 * Implements the runtime's text, number, currency and date/time conversions over Windows-1252
 * strings, plus the OS error helpers. Every locale-dependent function takes a FormatSettings,
 * which defaults to the shared, writable object that DefaultFormatSettings returns;
 * FormatSettingsScope swaps that object and restores it. ToDecimal turns a number into significant
 * digits and a decimal exponent, RoundDecimal and SplitDecimal round and split them, and then
 * FloatToStr or the pattern code lays them out. Dates are day counts whose fraction is the time of
 * day. DateTimeToTimeStamp, DecodeDate and DecodeTime feed the pattern formatter, and
 * DateTimeScanner reads text back through TryEncodeDate and TryEncodeTime.
 */
#include "holm/server/common/runtime/orvSysUtils.h"

#include "holm/server/common/runtime/orvClock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace orv {

// On Windows this is the system message with trailing line breaks, blanks and periods cut, and it
// is empty if FormatMessageA fails; elsewhere it is strerror's text.
std::string SysErrorMessage(uint32_t code)
{
#ifdef _WIN32
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, code, 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ' || buffer[n - 1] == '.'))
        --n;
    return std::string(buffer, n);
#else
    return std::strerror(static_cast<int>(code));
#endif
}

// The message carries the number and the system text, for example "System Error.  Code: 5."
// followed by CRLF and the text. A code of 0 gets a generic message instead.
void RaiseLastOSError()
{
#ifdef _WIN32
    uint32_t code = GetLastError();
#else
    uint32_t code = static_cast<uint32_t>(errno);
#endif
    if (code == 0)
        throw EOSError("A call to an OS function failed", 0);
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code), code);
}

// ---------------------------------------------------------------------------------------------
// Format settings
// ---------------------------------------------------------------------------------------------

FormatSettings FormatSettings::Brazilian()
{
    // Only the month and day names are set here; every other field keeps what default construction
    // of FormatSettings gives it.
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
    // Starts from default construction and overrides the separators, formats and English names;
    // fields not assigned here, such as TwoDigitYearCenturyWindow, keep their defaults.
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

namespace {

#ifdef _WIN32
// GetLocaleInfoA counts the terminating null in n, so n - 1 is the text length. An n of 0
// (failure) or 1 (empty text) gives the fallback.
std::string LocaleText(LCTYPE type, const std::string& fallback)
{
    char buffer[256];
    int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    return n > 1 ? std::string(buffer, static_cast<size_t>(n - 1)) : fallback;
}

// Only the first byte of the locale text is kept, so a separator of several characters is cut to
// its first one.
char LocaleChar(LCTYPE type, char fallback)
{
    std::string s = LocaleText(type, std::string(1, fallback));
    return s.empty() ? fallback : s[0];
}

// Locale flags come back as digit text, and anything TryStrToInt rejects counts as 0.
int LocaleNumber(LCTYPE type)
{
    int32_t n = 0;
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
    // An ITIME of 0 means a 12-hour clock: an ITIMEMARKPOSN of 0 puts the AMPM marker after the
    // time, anything else puts it before. A 24-hour locale gets no marker.
    if (LocaleNumber(LOCALE_ITIME) == 0) {
        if (LocaleNumber(LOCALE_ITIMEMARKPOSN) == 0)
            suffix = " AMPM";
        else
            prefix = "AMPM ";
    }
    // The ":mm" after the hour prints minutes because the formatter turns an M that follows an H
    // into N. For example, a 12-hour clock with the marker after and no leading zero gives "h:mm
    // AMPM".
    fs.ShortTimeFormat = prefix + hour + ":mm" + suffix;
    fs.LongTimeFormat = prefix + hour + ":mm:ss" + suffix;
    // The month constants are consecutive, so LOCALE_SMONTHNAME1 + i is month i + 1, and the same
    // holds for the abbreviated names.
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = LocaleText(LOCALE_SABBREVMONTHNAME1 + i, fs.ShortMonthNames[i]);
        fs.LongMonthNames[i] = LocaleText(LOCALE_SMONTHNAME1 + i, fs.LongMonthNames[i]);
    }
    for (int i = 0; i < 7; ++i) { // the locale counts from Monday, the names here from Sunday
        // Maps Sunday (i = 0) to locale day 6, which is LOCALE_SDAYNAME7, and Monday (i = 1) to
        // locale day 0.
        int day = (i + 6) % 7;
        fs.ShortDayNames[i] = LocaleText(LOCALE_SABBREVDAYNAME1 + day, fs.ShortDayNames[i]);
        fs.LongDayNames[i] = LocaleText(LOCALE_SDAYNAME1 + day, fs.LongDayNames[i]);
    }
    return fs;
}
#endif

} // namespace

// A function-local static built on the first call: from the user locale on Windows, Brazilian
// elsewhere. The reference is shared and writable, so a change reaches every later call that
// relies on the default argument.
FormatSettings& DefaultFormatSettings()
{
#ifdef _WIN32
    static FormatSettings settings = SettingsFromLocale();
#else
    static FormatSettings settings = FormatSettings::Brazilian();
#endif
    return settings;
}

// Copies the current defaults into saved_ before overwriting them. The destructor writes that copy
// back, so nested scopes unwind in reverse order of construction.
FormatSettingsScope::FormatSettingsScope(const FormatSettings& settings) : saved_(DefaultFormatSettings())
{
    DefaultFormatSettings() = settings;
}

// Only the two separators change. The destructor still restores the whole saved copy.
FormatSettingsScope::FormatSettingsScope(char decimalSeparator, char thousandSeparator)
    : saved_(DefaultFormatSettings())
{
    DefaultFormatSettings().DecimalSeparator = decimalSeparator;
    DefaultFormatSettings().ThousandSeparator = thousandSeparator;
}

FormatSettingsScope::~FormatSettingsScope() { DefaultFormatSettings() = saved_; }

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

namespace {

// Bytes are tested and compared as unsigned, so Windows-1252 characters above 0x7F sort after
// ASCII instead of going negative where char is signed.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// Copies s and maps each byte with f. The length never changes, since every mapping used here is
// byte to byte.
template <class F>
std::string MapBytes(std::string_view s, F f)
{
    std::string r(s);
    for (char& c : r)
        c = f(c);
    return r;
}

// Only a..z and A..Z change; bytes above 0x7F pass through untouched, which keeps UpperCase,
// LowerCase and CompareText ASCII-only.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Windows-1252 bytes 0x80..0x9F as UTF-16; the five unassigned ones map to themselves, as the
// Windows conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Every byte at or below ' ' counts as blank, so tabs, line breaks and other control bytes are
// trimmed too. An all-blank text gives an empty view.
std::string_view TrimView(std::string_view s, bool left, bool right)
{
    size_t b = 0, e = s.size();
    while (left && b < e && Byte(s[b]) <= ' ')
        ++b;
    while (right && e > b && Byte(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

// Lowercase letters in 0xE0..0xFE sit 0x20 above their capitals, apart from 0xF7, which is left as
// it is. Four letters outside that block are mapped one by one.
char AnsiUpperChar(char c)
{
    unsigned char b = Byte(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
        return static_cast<char>(b - 0x20);
    switch (b) {
    case 0x9A: return static_cast<char>(0x8A); // š
    case 0x9C: return static_cast<char>(0x8C); // œ
    case 0x9E: return static_cast<char>(0x8E); // ž
    case 0xFF: return static_cast<char>(0x9F); // ÿ
    default: return c;
    }
}

// The mirror of AnsiUpperChar, so lowering its result gives back every byte that AnsiUpperChar
// changed; for example 0xFF goes up to 0x9F and back down to 0xFF.
char AnsiLowerChar(char c)
{
    unsigned char b = Byte(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
    }
}

// UpperCase and LowerCase touch ASCII letters only. The Ansi versions also move Windows-1252
// letters, so byte 0xE9 becomes 0xC9 under AnsiUpperCase.
std::string UpperCase(std::string_view s) { return MapBytes(s, AsciiUpper); }
std::string LowerCase(std::string_view s) { return MapBytes(s, AsciiLower); }
std::string AnsiUpperCase(std::string_view s) { return MapBytes(s, AnsiUpperChar); }
std::string AnsiLowerCase(std::string_view s) { return MapBytes(s, AnsiLowerChar); }

namespace {
// Returns the difference of the first unequal folded bytes, compared as unsigned; otherwise it
// returns -1, 0 or 1 by length. For example, "abc" against "ab" gives 1.
template <class Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = int(Byte(fold(a[i]))) - int(Byte(fold(b[i])));
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
} // namespace

int CompareStr(std::string_view a, std::string_view b) { return CompareFolded(a, b, [](char c) { return c; }); }
// Folding to capitals affects order: "_" (0x5F) sorts after "a", which folds to 0x41, although it
// sorts before "a" under CompareStr.
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AsciiUpper); }
// Unequal lengths are settled by the size test before any byte is compared.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }
int AnsiCompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AnsiUpperChar); }
bool AnsiSameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s, true, true)); }
std::string TrimLeft(std::string_view s) { return std::string(TrimView(s, true, false)); }
std::string TrimRight(std::string_view s) { return std::string(TrimView(s, false, true)); }

// Produces one UTF-16 unit per byte. Bytes 0x00..0x7F and 0xA0..0xFF keep their value, and
// 0x80..0x9F are looked up in kCp1252High.
std::u16string AnsiToWide(std::string_view s)
{
    std::u16string r;
    r.reserve(s.size());
    for (char c : s) {
        unsigned char b = Byte(c);
        r.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return r;
}

// Units with a direct byte value pass through. The rest are searched for in kCp1252High, whose
// position i gives byte 0x80 + i, and anything not found there becomes "?".
std::string WideToAnsi(std::u16string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t w = s[i];
        if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
            r.push_back(static_cast<char>(w));
            continue;
        }
        auto hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), w);
        if (hit != std::end(kCp1252High)) {
            r.push_back(static_cast<char>(0x80 + (hit - std::begin(kCp1252High))));
            continue;
        }
        // A lone surrogate, high or low, is not paired and yields its own "?".
        if (w >= 0xD800 && w < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            ++i; // one '?' per character, not per half of a surrogate pair
        r.push_back('?');
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------------------------

namespace {

// Leading blanks, sign, "$" / "0x" / "x" hexadecimal (up to hexBits bits, two's complement) or
// decimal within [min, max]; nothing may follow.
bool ParseInteger(std::string_view s, int hexBits, int64_t min, int64_t max, int64_t& out)
{
    size_t i = 0;
    // Only " " is skipped, and only before the number; trailing blanks or any other byte after the
    // digits make the parse fail.
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // The hex prefixes follow the sign, so "-$FF" and "-0x10" parse. "0x" needs a byte after the
    // "0"; otherwise "0" is read as a decimal digit.
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    }
    // Empty or all-blank text, a lone sign, or a lone prefix leaves no digits and fails here.
    if (i == s.size())
        return false;
    uint64_t magnitude = 0;
    // This is the largest magnitude allowed: all hexBits bits set for hex, 2^31 for a negative
    // int32, and 2^31-1 for a positive one. -(min + 1) + 1 avoids negating min itself, which would
    // overflow.
    const uint64_t limit = hex ? (hexBits == 64 ? ~uint64_t(0) : (uint64_t(1) << hexBits) - 1)
                               : (negative ? uint64_t(-(min + 1)) + 1 : uint64_t(max));
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        unsigned base = hex ? 16 : 10;
        // Checks that magnitude * base + digit stays within limit before computing it, so the
        // uint64 never wraps. For int32, "2147483648" fails and "-2147483648" passes.
        if (magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // The bits as a two's complement value of the target width; a sign negates it.
        int64_t v = hexBits == 32 ? int64_t(int32_t(uint32_t(magnitude))) : int64_t(magnitude);
        if (negative)
            v = hexBits == 32 ? int64_t(int32_t(0u - uint32_t(v))) : int64_t(0ull - uint64_t(v));
        out = v;
    } else {
        // 0ull - magnitude gives the two's complement bits, so the magnitude 2^63 of int64's
        // minimum converts without signed overflow.
        out = negative ? int64_t(0ull - magnitude) : int64_t(magnitude);
    }
    return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view s)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

} // namespace

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Builds the digits from the low nibble up, with at least one digit ("0" for zero), then pads on
// the left with "0" up to digits. Longer results are never cut: IntToHex(255, 1) = "FF" and
// IntToHex(10, 4) = "000A".
std::string IntToHex(uint64_t value, int digits)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string r;
    do {
        r.insert(r.begin(), kHex[value & 15]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(r.size()) < digits)
        r.insert(0, static_cast<size_t>(digits) - r.size(), '0');
    return r;
}

// On failure value is left unchanged. The cast is exact because ParseInteger has already kept the
// result within int32's range.
bool TryStrToInt(std::string_view s, int32_t& value)
{
    int64_t v;
    if (!ParseInteger(s, 32, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view s, int64_t& value)
{
    return ParseInteger(s, 64, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

int32_t StrToInt(std::string_view s)
{
    int32_t v;
    if (!TryStrToInt(s, v))
        RaiseNotInteger(s);
    return v;
}

int64_t StrToInt64(std::string_view s)
{
    int64_t v;
    if (!TryStrToInt64(s, v))
        RaiseNotInteger(s);
    return v;
}

// Any text StrToInt would reject, including empty and out-of-range text, yields fallback.
int32_t StrToIntDef(std::string_view s, int32_t fallback)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : fallback;
}

std::string BoolToStr(bool value) { return value ? "-1" : "0"; }

// ---------------------------------------------------------------------------------------------
// Floating point
// ---------------------------------------------------------------------------------------------

namespace {

// A finite non-zero |value| as significant digits d1 d2 ... (no trailing zeros) and exponent e
// with value = 0.d1d2... x 10^e. Zero has no digits.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// to_chars in scientific form with significant - 1 decimals gives text like
// "1.23450000000000e+02". The point is dropped, and the exponent, which counts from one leading
// digit, is raised by one for the 0.d1d2 form. So 123.45 with 15 digits gives "12345" and exponent
// 3.
Decimal ToDecimal(double value, int significant)
{
    Decimal d;
    value = std::fabs(value);
    // Zero of either sign returns no digits, which every caller treats as the zero value.
    if (value == 0)
        return d;
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
    std::string_view text(buffer, static_cast<size_t>(res.ptr - buffer));
    size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            d.digits.push_back(c);
    int exponent = 0;
    // Steps past a "+" after "e", because from_chars for int accepts "-" but not "+".
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    d.exponent = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `decimals` places after the point.
void RoundDecimal(Decimal& d, int decimals)
{
    // keep is the count of digits left in front of the cut. For digits "12345" with exponent 3
    // (123.45) and 1 decimal, keep is 4, and the "5" at index 4 rounds "1234" up to "1235"
    // (123.5).
    int keep = d.exponent + decimals;
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    // When keep is below zero, the first digit lies at least two places beyond the last kept
    // place, so the value becomes zero. When keep is 0 it can still round up: 0.06 to one decimal
    // becomes "1" with exponent 0 (0.1).
    bool up = keep >= 0 && d.digits[static_cast<size_t>(keep)] >= '5';
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        // The carry turns trailing 9s into 0s. If it passes the first digit, a "1" is prepended
        // and the exponent grows: "999" with exponent 1 (9.99) to 1 decimal becomes "1" with
        // exponent 2 (10).
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
            d.digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0)
            ++d.digits[static_cast<size_t>(i)];
        else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // Emptied digits are the zero value, which is given exponent 0 here.
    if (d.digits.empty())
        d.exponent = 0;
}

// Digits of the integer part ("0" for none) and of the fraction (as many as there are).
void SplitDecimal(const Decimal& d, std::string& integer, std::string& fraction)
{
    integer.clear();
    fraction.clear();
    if (d.digits.empty()) {
        integer = "0";
        return;
    }
    // If e <= 0, -e leading zeros go into the fraction ("5" with e -2 gives "0" and "005"). If e
    // reaches the digit count, the integer is padded ("12" with e 4 gives "1200"). Otherwise the
    // digits split at e.
    int e = d.exponent;
    if (e <= 0) {
        integer = "0";
        fraction.assign(static_cast<size_t>(-e), '0');
        fraction += d.digits;
    } else if (e >= static_cast<int>(d.digits.size())) {
        integer = d.digits;
        integer.append(static_cast<size_t>(e) - d.digits.size(), '0');
    } else {
        integer = d.digits.substr(0, static_cast<size_t>(e));
        fraction = d.digits.substr(static_cast<size_t>(e));
    }
}

// A separator goes before each digit that has a multiple of 3 digits to its right, so "1234567"
// becomes "1.234.567" with "."; a "\0" separator leaves the digits ungrouped.
std::string GroupThousands(const std::string& integer, char separator)
{
    if (separator == '\0')
        return integer;
    std::string r;
    for (size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            r.push_back(separator);
        r.push_back(integer[i]);
    }
    return r;
}

// NaN prints without a sign; only negative infinity gets "-".
std::string NonFinite(double value)
{
    return std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
}

} // namespace

// Trims only " " at both ends, then rebuilds the number in the form from_chars reads. So the
// settings' decimal separator is the only point accepted, and a thousands separator makes the text
// fail.
bool TryStrToFloat(std::string_view s, double& value, const FormatSettings& fs)
{
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    // Copied into the form the locale-independent parser reads: [-]digits[.digits][e[-]digits].
    std::string text;
    size_t i = b;
    if (i < e && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            text.push_back('-');
        ++i;
    }
    // digits counts integer and fraction digits together: with "," as separator, "5," and ",5"
    // pass but a lone "," fails.
    int digits = 0;
    for (; i < e && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
        text.push_back(s[i]);
    if (i < e && s[i] == fs.DecimalSeparator) {
        text.push_back('.');
        for (++i; i < e && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
            text.push_back(s[i]);
    }
    if (digits == 0)
        return false;
    // An "E" must be followed by at least one digit after its optional sign, so "1E" and "1E+"
    // fail.
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        text.push_back('e');
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-'))
            text.push_back(s[i++]);
        int expDigits = 0;
        for (; i < e && s[i] >= '0' && s[i] <= '9'; ++i, ++expDigits)
            text.push_back(s[i]);
        if (expDigits == 0)
            return false;
    }
    // Any other leftover byte, such as a second separator or a letter, fails the parse.
    if (i != e)
        return false;
    double v = 0;
    // from_chars rounds the decimal text once to the nearest double. A range error such as
    // "1E400", or an infinite result, fails and leaves value unchanged.
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(std::string_view s, const FormatSettings& fs)
{
    double v;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

// Working from 15 significant digits hides binary noise: 0.1 + 0.2 prints as "0,3" with a ","
// separator.
std::string FloatToStr(double value, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    Decimal d = ToDecimal(value, 15);
    if (d.digits.empty())
        return "0";
    std::string r = value < 0 ? "-" : "";
    // d.exponent is one more than the scientific exponent, so scientific form is used from 1E15 up
    // and below 1E-4. For example, 1.5E-7 has exponent -6, while 0.0001 has exponent -3 and prints
    // in fixed form.
    if (d.exponent > 15 || d.exponent < -3) {
        r += d.digits[0];
        if (d.digits.size() > 1) {
            r += fs.DecimalSeparator;
            r += d.digits.substr(1);
        }
        // The exponent is written with no padding and no "+", so 1E20 prints as "1E20".
        r += 'E';
        r += std::to_string(d.exponent - 1);
        return r;
    }
    std::string integer, fraction;
    SplitDecimal(d, integer, fraction);
    r += integer;
    if (!fraction.empty()) {
        r += fs.DecimalSeparator;
        r += fraction;
    }
    return r;
}

namespace {

// One section of a number pattern.
struct NumberPattern {
    std::string prefix, suffix;     // literals before the first and after the last digit place
    int integerZeros = 0;           // '0' places from the first '0' to the point
    int fractionPlaces = 0;         // '0' and '#' places after the point
    int fractionZeros = 0;          // up to the last '0' after the point
    bool grouping = false;          // a ',' among the integer places
    bool scientific = false;
    bool exponentSign = false;      // "E+" shows '+' for non-negative exponents
    // The count of "0"s after "E+" or "E-", which sets the minimum exponent width, padded with
    // zeros.
    int exponentDigits = 0;
    char exponentLetter = 'E';
};

// Splits on ";" outside single or double quotes; an unclosed quote takes the rest. There is always
// at least one section, and empty sections are kept so that "pos;;zero" still has its zero section
// third.
std::vector<std::string_view> SplitSections(std::string_view format)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// Literals before the first digit place or point go to the prefix. Later ones wait in
// pendingLiteral and join the suffix, so text never splits the number. "$ #,##0.00 kg" gives
// prefix "$ ", grouping, integerZeros 1, fractionPlaces 2, fractionZeros 2 and suffix " kg".
NumberPattern ParsePattern(std::string_view section)
{
    NumberPattern p;
    bool seenPlace = false, seenPoint = false, seenZero = false;
    std::string pendingLiteral; // literal text seen after some digit place
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"' || c == '\'') {
            size_t end = section.find(c, i + 1);
            if (end == std::string_view::npos)
                end = section.size();
            (seenPlace ? pendingLiteral : p.prefix) += section.substr(i + 1, end - i - 1);
            i = end;
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-') &&
                   seenPlace && !p.scientific) {
            p.scientific = true;
            p.exponentLetter = c;
            p.exponentSign = section[i + 1] == '+';
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++p.exponentDigits;
                ++i;
            }
            // Steps back one so the loop's ++i lands on the first character after the exponent
            // zeros.
            --i;
        } else if (c == '0' || c == '#') {
            if (!pendingLiteral.empty()) { // literals between digit places go after the number
                p.suffix += pendingLiteral;
                pendingLiteral.clear();
            }
            seenPlace = true;
            if (seenPoint) {
                ++p.fractionPlaces;
                // fractionZeros marks the last "0", so ".0#0" gives 3: every place up to it always
                // shows.
                if (c == '0')
                    p.fractionZeros = p.fractionPlaces;
            } else if (c == '0' || seenZero) {
                seenZero = true;
                ++p.integerZeros;
            }
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
            seenPlace = true;
        } else if (c == ',' && !seenPoint) {
            p.grouping = true;
        } else {
            (seenPlace ? pendingLiteral : p.prefix) += c;
        }
    }
    p.suffix += pendingLiteral;
    return p;
}

// Formats the magnitude only; FormatFloat adds any sign. The 17 significant digits are rounded to
// fractionPlaces, the fraction ends up between fractionZeros and fractionPlaces digits, and the
// integer is padded to integerZeros.
std::string FormatWithPattern(const NumberPattern& p, double magnitude, const FormatSettings& fs)
{
    std::string integer, fraction, exponentText;
    Decimal d = ToDecimal(magnitude, 17);
    if (p.scientific) {
        // Shifts the exponent so that integerPlaces digits sit before the point. With "0.00E+00"
        // and "." as separator, 1234.5 takes exponent 3 and 1.2345 rounds to "1.23E+03".
        int integerPlaces = std::max(p.integerZeros, 1);
        int exponent = d.digits.empty() ? 0 : d.exponent - integerPlaces;
        d.exponent -= exponent;
        RoundDecimal(d, p.fractionPlaces);
        // For example, 9.996 with "0.00E+0" rounds to 10 and is shifted back to "1.00E+1".
        if (!d.digits.empty() && d.exponent > integerPlaces) { // 9.99 rounded up to 10.0
            --d.exponent;
            ++exponent;
        }
        SplitDecimal(d, integer, fraction);
        exponentText = p.exponentLetter;
        if (exponent < 0)
            exponentText += '-';
        else if (p.exponentSign)
            exponentText += '+';
        std::string digits = std::to_string(std::abs(exponent));
        if (static_cast<int>(digits.size()) < p.exponentDigits)
            digits.insert(0, static_cast<size_t>(p.exponentDigits) - digits.size(), '0');
        exponentText += digits;
    } else {
        RoundDecimal(d, p.fractionPlaces);
        SplitDecimal(d, integer, fraction);
    }
    // "0.0#" shows 1 as "1.0", 1.5 as "1.5" and 1.25 as "1.25".
    if (fraction.size() < static_cast<size_t>(p.fractionZeros))
        fraction.append(static_cast<size_t>(p.fractionZeros) - fraction.size(), '0');
    while (fraction.size() > static_cast<size_t>(p.fractionZeros) && fraction.back() == '0')
        fraction.pop_back();
    // A zero integer part is dropped, so "#.##" shows 0.5 as ".5" and 0 with "#" as an empty text.
    // A "0" place in the pattern puts the zero back.
    if (integer == "0")
        integer.clear();
    if (integer.size() < static_cast<size_t>(p.integerZeros))
        integer.insert(0, static_cast<size_t>(p.integerZeros) - integer.size(), '0');
    // Grouping comes after zero padding, so the padded zeros are grouped too: 42 with integerZeros
    // 5 gives "00.042" with "." as separator.
    if (p.grouping)
        integer = GroupThousands(integer, fs.ThousandSeparator);
    std::string r = p.prefix + integer;
    if (!fraction.empty()) {
        r += fs.DecimalSeparator;
        r += fraction;
    }
    return r + exponentText + p.suffix;
}

} // namespace

std::string FormatFloat(std::string_view format, double value, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    if (format.empty())
        return FloatToStr(value, fs);
    std::vector<std::string_view> sections = SplitSections(format);
    bool negative = value < 0;
    std::string_view section = sections[0];
    bool signInSection = false;
    // The zero section applies only when the value is exactly 0, not when it merely rounds to 0.
    // An empty second or third section falls back to the first. A negative section supplies its
    // own sign text, so no "-" is added.
    if (value == 0 && sections.size() >= 3 && !sections[2].empty())
        section = sections[2];
    else if (negative && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        signInSection = true;
    }
    NumberPattern pattern = ParsePattern(section);
    std::string body = FormatWithPattern(pattern, std::fabs(value), fs);
    // No "-0": a value that rounds to zero shows without a sign.
    bool allZero = std::none_of(body.begin(), body.end(), [](char c) { return c >= '1' && c <= '9'; });
    if (negative && !signInSection && !allZero)
        body.insert(0, 1, '-');
    return body;
}

// ---------------------------------------------------------------------------------------------
// Currency
// ---------------------------------------------------------------------------------------------

Currency DoubleToCurrency(double value)
{
    // nearbyint follows the current rounding mode, which by default sends halves to even: a
    // product of 2.5 gives 2 and 3.5 gives 4.
    double scaled = std::nearbyint(value * Currency::Scale);
    // The bound lies just below 2^63, so the int64 cast stays in range. The negated test also
    // rejects NaN and infinities, which fail every comparison.
    if (!(std::fabs(scaled) < 9.2233720368547e18))
        throw EConvertError("'" + FloatToStr(value) + "' is not a valid currency value");
    return Currency{static_cast<int64_t>(scaled)};
}

double CurrencyToDouble(Currency value) { return static_cast<double>(value.Scaled) / Currency::Scale; }

std::string CurrToStr(Currency value, const FormatSettings& fs)
{
    // The magnitude is taken as uint64 so that the most negative value negates without overflow.
    // Adding Scale makes to_string give exactly four digits after the leading "1"; Scaled -1 gives
    // "-0" and "0001", printed "-0,0001".
    uint64_t magnitude = value.Scaled < 0 ? 0ull - uint64_t(value.Scaled) : uint64_t(value.Scaled);
    std::string r = value.Scaled < 0 ? "-" : "";
    r += std::to_string(magnitude / Currency::Scale);
    std::string fraction = std::to_string(magnitude % Currency::Scale + Currency::Scale).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty()) {
        r += fs.DecimalSeparator;
        r += fraction;
    }
    return r;
}

// Goes through a double, so the text is rounded to the nearest double and then to four decimals. A
// parse failure gives the floating-point message, and a range failure gives the currency message.
Currency StrToCurr(std::string_view s, const FormatSettings& fs)
{
    double v;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return DoubleToCurrency(v);
}

// ---------------------------------------------------------------------------------------------
// Date and time
// ---------------------------------------------------------------------------------------------

namespace {

// Days before each month in common [0] and leap [1] years. Entry 12 is the year length, so
// table[m] - table[m - 1] is the length of month m.
constexpr int kDaysBeforeMonth[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Largest whole-day magnitude whose day number still fits 32 bits.
constexpr double kMaxDays = double(std::numeric_limits<int32_t>::max() - DateDelta);

} // namespace

// Rounds to whole milliseconds and then splits the magnitude: Time is the fraction of the day
// whatever the sign, and Date counts whole days away from the epoch. So -1.25 gives Date DateDelta
// - 1 and Time equal to a quarter day of milliseconds.
TimeStamp DateTimeToTimeStamp(DateTime value)
{
    // Values beyond kMaxDays, NaN and infinities are refused before the multiplication, which
    // keeps the day number within int32.
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        throw EConvertError("Invalid date/time value");
    int64_t total = static_cast<int64_t>(std::nearbyint(value * MSecsPerDay));
    int64_t magnitude = total < 0 ? -total : total;
    int64_t days = magnitude / MSecsPerDay;
    TimeStamp stamp;
    stamp.Time = static_cast<int32_t>(magnitude % MSecsPerDay);
    stamp.Date = static_cast<int32_t>((total < 0 ? -days : days) + DateDelta);
    return stamp;
}

// The inverse of DateTimeToTimeStamp: the time fraction is added for days on or after the epoch
// and subtracted before it. Day numbers at or below 0 and negative times raise.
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

// The inverse of TimeStampToMSecs for counts that are not negative.
TimeStamp MSecsToTimeStamp(int64_t msecs)
{
    TimeStamp stamp;
    stamp.Date = static_cast<int32_t>(msecs / MSecsPerDay);
    stamp.Time = static_cast<int32_t>(msecs % MSecsPerDay);
    return stamp;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// A month outside 1..12 returns 0 instead of raising.
int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    const int* table = kDaysBeforeMonth[IsLeapYear(year)];
    return table[month] - table[month - 1];
}

// The day number is 1 on 1 January of year 1 in the Gregorian rules: y * 365, plus the leap days
// y/4 - y/100 + y/400 of the years before, plus the days before the month, plus the day. 1 March
// 2000 gives 729635 + 484 + 60 + 1 = 730180.
bool TryEncodeDate(int year, int month, int day, DateTime& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int y = year - 1;
    int dayNumber = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(year)][month - 1] + day;
    value = dayNumber - DateDelta;
    return true;
}

// Milliseconds since midnight as a fraction of a day. The largest input, 23:59:59.999, stays below
// 1 and fits in int before the division.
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

// Goes through DateTimeToTimeStamp, so out-of-range values raise and the time never moves the
// date. Day numbers at or below 0 decode as 0/0/0.
void DecodeDate(DateTime value, int& year, int& month, int& day)
{
    int32_t dayNumber = DateTimeToTimeStamp(value).Date;
    if (dayNumber <= 0) {
        year = month = day = 0;
        return;
    }
    // Peels 400-year (146097-day), 100-year (36524), 4-year (1461) and 1-year (365) cycles off the
    // day count, which starts at 0 here.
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
    // Likewise, the last day of a 4-year cycle is day 366 of its leap year: i would be 4, so it
    // stays in year 3 with t 365.
    if (i == 4) {
        --i;
        t += 365;
    }
    y += i;
    const int* table = kDaysBeforeMonth[IsLeapYear(y)];
    int m = 1;
    // t is now the day of the year, counted from 0. In a leap year, t 59 stops at m 2 and gives
    // day 59 - 31 + 1 = 29.
    while (t >= table[m])
        ++m;
    year = y;
    month = m;
    day = t - table[m - 1] + 1;
}

// Uses the millisecond-rounded Time, which holds the magnitude of the fraction, so dates before
// the epoch decode their time of day the same way.
void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec)
{
    int32_t ms = DateTimeToTimeStamp(value).Time;
    hour = ms / 3600000;
    minute = ms / 60000 % 60;
    second = ms / 1000 % 60;
    msec = ms % 1000;
}

// Day number 1 (1 January of year 1, a Monday) gives 2, so 1 is Sunday and 7 is Saturday, matching
// the Sunday-first name arrays. The + 7 keeps negative day numbers in range.
int DayOfWeek(DateTime value)
{
    int32_t dayNumber = DateTimeToTimeStamp(value).Date;
    return (dayNumber % 7 + 7) % 7 + 1;
}

DateTime Now() { return CurrentClock().Now(); }
// trunc moves toward zero, which under the sign-and-magnitude form keeps the same day for dates
// before the epoch as well.
DateTime Date() { return std::trunc(Now()); }

int CurrentYear()
{
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

namespace {

// Expands a date/time pattern into out_, decoding the date and the time lazily and at most once
// each. Letters are matched case-insensitively, their run length picks the form, and other
// characters are copied as they are.
class DateTimeFormatter {
public:
    DateTimeFormatter(DateTime value, const FormatSettings& fs) : value_(value), fs_(fs) {}

    std::string Run(std::string_view format)
    {
        // An empty format means "C": the short date, plus the long time unless it is midnight.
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
    // Pads with zeros up to digits but never cuts: Number(7, 2) writes "07" and Number(123, 2)
    // writes "123".
    void Number(int n, int digits)
    {
        std::string s = std::to_string(n);
        if (static_cast<int>(s.size()) < digits)
            out_.append(static_cast<size_t>(digits) - s.size(), '0');
        out_ += s;
    }
    int WeekDay() { return DayOfWeek(value_) - 1; }
    static bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix)
    {
        // The size test comes first, so substr is never asked for text past the end.
        return s.size() - at >= prefix.size() && SameText(s.substr(at, prefix.size()), prefix);
    }

    // Nested patterns (ddddd, c, t...) expand one level deep at most, so a pattern naming itself
    // cannot recurse without end.
    void Append(std::string_view f, int level)
    {
        if (level >= 2)
            return;
        char lastToken = ' ';
        bool use12Hour = false;
        size_t i = 0;
        while (i < f.size()) {
            char starter = f[i++];
            char token = AsciiUpper(starter);
            if (token >= 'A' && token <= 'Z') {
                // An "m" right after an hour token means minutes. lastToken holds only the
                // previous letter, so the ":" in "hh:mm" does not break the link.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            size_t count = 1;
            // Counts repeats of the exact same character, so "Dd" is two separate one-letter
            // tokens.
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
                // "y" and "yy" give the last two digits of the year; three or more give the full
                // year padded to 4.
                if (count <= 2)
                    Number(year_ % 100, 2);
                else
                    Number(year_, 4);
                break;
            case 'M':
                takeCount();
                GetDate();
                // month_ is 0 when the date decoded as 0/0/0, where no name can be indexed, so
                // zeros are printed instead.
                if (month_ < 1)
                    Number(0, int(std::min<size_t>(count, 2)));
                else if (count <= 2)
                    Number(month_, int(count));
                else
                    out_ += count == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
                break;
            case 'D':
                takeCount();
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
                // "z" and "zz" print milliseconds unpadded; "zzz" or more pad to three digits.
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
                    // The marker is copied from the pattern itself, keeping its case: "AM/PM"
                    // gives "PM" and "am/pm" gives "pm". "a/p" gives one letter.
                    out_ += f.substr(hour_ >= 12 ? at + 3 : at, 2);
                    i = at + 5;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, at, "a/p")) {
                    out_ += f.substr(hour_ >= 12 ? at + 2 : at, 1);
                    i = at + 3;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, at, "ampm")) {
                    // "ampm" prints the settings' texts instead of copying from the pattern.
                    out_ += hour_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
                    i = at + 4;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, at, "aaaa")) {
                    // "aaa" and "aaaa" are weekday names. They are tested after the marker forms,
                    // so "ampm" takes precedence.
                    out_ += fs_.LongDayNames[WeekDay()];
                    i = at + 4;
                } else if (StartsWithNoCase(f, at, "aaa")) {
                    out_ += fs_.ShortDayNames[WeekDay()];
                    i = at + 3;
                } else
                    out_ += starter;
                break;
            }
            case 'C':
                takeCount();
                Append(fs_.ShortDateFormat, level + 1);
                GetTime();
                // The time is added only when it is not midnight. Milliseconds alone do not count,
                // so 00:00:00.500 prints the date only.
                if (hour_ != 0 || minute_ != 0 || second_ != 0) {
                    out_ += ' ';
                    Append(fs_.LongTimeFormat, level + 1);
                }
                break;
            case '/':
                // A "\0" separator prints nothing.
                if (fs_.DateSeparator)
                    out_ += fs_.DateSeparator;
                break;
            case ':':
                if (fs_.TimeSeparator)
                    out_ += fs_.TimeSeparator;
                break;
            case '\'':
            case '"': {
                // Quoted text is copied as it is. An unclosed quote runs to the end, and min keeps
                // i at the size in that case.
                size_t end = f.find(starter, i);
                if (end == std::string_view::npos)
                    end = f.size();
                out_ += f.substr(i, end - i);
                i = std::min(end + 1, f.size());
                break;
            }
            default:
                out_ += starter;
            }
        }
    }

    DateTime value_;
    // Held by reference, so the settings must outlive the formatter; FormatDateTime keeps it
    // within one call.
    const FormatSettings& fs_;
    std::string out_;
    // Set by GetDate and GetTime so each half is decoded once per call, even when nested patterns
    // use it again.
    bool dateDecoded_ = false, timeDecoded_ = false;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

// Reading dates and times: a cursor over the text with the settings' separators.
class DateTimeScanner {
public:
    DateTimeScanner(std::string_view s, const FormatSettings& fs) : s_(s), fs_(fs) {}

    // Skips blanks first, so trailing spaces are accepted.
    bool AtEnd()
    {
        Blanks();
        return pos_ >= s_.size();
    }
    void Rewind() { pos_ = 0; }

    // The first Y or E, M or D in ShortDateFormat sets the field order, with c & 0xDF folding
    // ASCII letters to capitals. Without any of them the order stays month-day-year.
    bool ScanDate(DateTime& value)
    {
        enum { MDY, DMY, YMD } order = MDY;
        for (char c : fs_.ShortDateFormat) {
            char u = static_cast<char>(c & 0xDF);
            if (u == 'Y' || u == 'E') { order = YMD; break; }
            if (u == 'M') { order = MDY; break; }
            if (u == 'D') { order = DMY; break; }
        }
        int n1, n2, n3, l1, l2, l3;
        // Two numbers with a separator between them are required. A third number makes a full
        // date; otherwise the current year is used.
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
            // Years of one or two digits are placed by the window. With a pivot of 1974, "30"
            // becomes 1930, which is below the pivot, so 2030; "80" stays 1980. A window of 0 just
            // adds the current century.
            if (yearLength <= 2) {
                int pivot = CurrentYear() - fs_.TwoDigitYearCenturyWindow;
                y += pivot - pivot % 100;
                if (fs_.TwoDigitYearCenturyWindow > 0 && y < pivot)
                    y += 100;
            }
        } else {
            y = CurrentYear();
            if (order == DMY)
                d = n1, m = n2;
            else
                m = n1, d = n2;
        }
        // An optional trailing "." is skipped. TryEncodeDate then rejects impossible days such as
        // 31/02.
        Char('.');
        return TryEncodeDate(y, m, d, value);
    }

    // An AM/PM marker may come before the hour or after the last field. With a marker the hour
    // must be 1..12 and 12 counts as 0, so "12:30 AM" is 00:30 and "12:30 PM" is 12:30.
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
                // Milliseconds follow the decimal separator, and are read only after seconds.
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
        // At most four digits are read. A fifth stays in the text and makes the next step fail, as
        // with "12345" for a year.
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - start < 4)
            n = n * 10 + (s_[pos_++] - '0');
        length = static_cast<int>(pos_ - start);
        return length > 0;
    }
    // Digits after the decimal separator as a fraction of a second, in milliseconds.
    bool Fraction(int& msec)
    {
        size_t start = pos_;
        msec = 0;
        // The first digit is hundreds of milliseconds, and scale reaches 0 after the third, so "5"
        // is 500 and "1234" is 123.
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
        // A "\0" separator never matches.
        if (c != '\0' && pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Text(std::string_view symbol)
    {
        Blanks();
        // Matching is Windows-1252 case-insensitive, so "pm" matches "PM". An empty symbol never
        // matches.
        if (!symbol.empty() && s_.size() - pos_ >= symbol.size() && AnsiSameText(s_.substr(pos_, symbol.size()), symbol)) {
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

// DateToStr uses ShortDateFormat ("ddddd"), TimeToStr uses LongTimeFormat ("tt"), and
// DateTimeToStr uses "c".
std::string DateToStr(DateTime value, const FormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(DateTime value, const FormatSettings& fs) { return FormatDateTime("tt", value, fs); }
std::string DateTimeToStr(DateTime value, const FormatSettings& fs) { return FormatDateTime("c", value, fs); }

// The whole text must be consumed, apart from blanks.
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

// First tries a date, optionally followed by a time; if that fails, the whole text is read again
// as a time alone. For dates before the epoch the time is subtracted, matching
// TimeStampToDateTime.
bool TryStrToDateTime(std::string_view s, DateTime& value, const FormatSettings& fs)
{
    DateTimeScanner scan(s, fs);
    DateTime date = 0, time = 0;
    if (scan.ScanDate(date) && (scan.AtEnd() || (scan.ScanTime(time) && scan.AtEnd()))) {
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
