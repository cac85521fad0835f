/*
 * Converts integers, doubles and Currency values to and from text, using FormatSettings separators
 * instead of the C locale. Integers parse through one ParseInteger that checks overflow digit by
 * digit. Floating-point output first turns the magnitude into a Decimal of significant digits and
 * a power of ten via std::to_chars, then RoundDecimal and SplitDecimal shape it. The result serves
 * either FloatToStr's general form or FormatFloat, which picks a ';' section, parses it into a
 * NumberPattern and lays out the digits. Parsing rewrites the text into the fixed form
 * std::from_chars reads.
 */
#include "holm/server/common/runtime/orvNumbers.h"

#include "holm/server/common/runtime/orvSysErrors.h"
#include "holm/server/common/runtime/orvText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace orv {

// ---------------------------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------------------------

namespace {

// Leading blanks, sign, "$" / "0x" / "x" hexadecimal (up to hexBits bits, two's complement) or
// decimal within [min, max]; nothing may follow.
bool ParseInteger(std::string_view s, int hexBits, int64_t min, int64_t max, int64_t& out)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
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
    // Empty text, a lone sign or a bare prefix fails here; trailing blanks later fail at the digit
    // test.
    if (i == s.size())
        return false;
    uint64_t magnitude = 0;
    // Sets the largest magnitude allowed. For hex that is all hexBits bits; otherwise it is max,
    // or |min| for a negative value. |min| is computed as -(min + 1) + 1 so it never overflows:
    // for int32_t this gives 2147483647 + 1 = 2147483648.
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
        // Checked before multiplying, so the magnitude never passes limit: with limit 2147483648,
        // "2147483649" stops at its last digit, while "-2147483648" passes.
        if (magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    // Example: "$FFFFFFFF" at 32 bits gives -1, and so does "-$1".
    if (hex) {
        // The bits as a two's complement value of the target width; a sign negates it.
        int64_t v = hexBits == 32 ? int64_t(int32_t(uint32_t(magnitude))) : int64_t(magnitude);
        if (negative)
            v = hexBits == 32 ? int64_t(int32_t(0u - uint32_t(v))) : int64_t(0ull - uint64_t(v));
        out = v;
    } else {
        // Negating through uint64_t turns a magnitude of 2147483648 into -2147483648 without
        // signed overflow.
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

// Always gives at least one digit, left-padded to digits: 255 with 4 gives "00FF", and 0 with 0
// gives "0".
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

bool TryStrToInt(std::string_view s, int32_t& value)
{
    int64_t v;
    if (!ParseInteger(s, 32, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return false;
    // ParseInteger already enforced the int32_t range.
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

int32_t StrToIntDef(std::string_view s, int32_t fallback)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : fallback;
}

// True is "-1", not "1".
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

// Prints the significant digits in scientific form and rebuilds them as 0.d1d2... x 10^e. Example
// with 15 digits: 1234.5 prints as 1.23450000000000e+03, which gives digits "12345" after trimming
// zeros and exponent 3 + 1 = 4.
Decimal ToDecimal(double value, int significant)
{
    Decimal d;
    value = std::fabs(value);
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
    // Skips a '+', since std::from_chars does not accept one.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    d.exponent = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `decimals` places after the point.
void RoundDecimal(Decimal& d, int decimals)
{
    // keep is how many digits lie before the cut. Example: 9.95 (digits "995", exponent 1) rounded
    // to 1 place keeps 2 digits; the dropped 5 rounds up, the 9s carry, and the result is "1" with
    // exponent 2, i.e. 10.
    int keep = d.exponent + decimals;
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    bool up = keep >= 0 && d.digits[static_cast<size_t>(keep)] >= '5';
    // A negative keep means the value lies below half of the last kept place, as with 0.06 rounded
    // to 0 places, so the result is zero.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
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
    if (d.digits.empty())
        d.exponent = 0;
}

// Digits of the integer part ("0" for none) and of the fraction (as many as there are).
void SplitDecimal(const Decimal& d, std::string& integer, std::string& fraction)
{
    // Example: digits "12345" with exponent 2 split into "12" and "345"; exponent -1 gives "0" and
    // "012345"; exponent 7 gives "1234500" and no fraction.
    integer.clear();
    fraction.clear();
    if (d.digits.empty()) {
        integer = "0";
        return;
    }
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

// Puts a separator before every group of three counted from the right: "1234567" -> "1,234,567".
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

std::string NonFinite(double value) { return std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF"; }

} // namespace

bool TryStrToFloat(std::string_view s, double& value, const FormatSettings& fs)
{
    // Spaces are trimmed at both ends; anything else that is not part of the number, thousand
    // separators included, makes the parse fail at the i != e test.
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
    int digits = 0;
    for (; i < e && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
        text.push_back(s[i]);
    if (i < e && s[i] == fs.DecimalSeparator) {
        text.push_back('.');
        for (++i; i < e && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
            text.push_back(s[i]);
    }
    // At least one digit before or after the separator is required: ",5" is read under a ','
    // separator, but "," alone is not.
    if (digits == 0)
        return false;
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
    if (i != e)
        return false;
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // Values too large for a double fail here, as does any text std::from_chars does not consume
    // in full.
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

// Uses 15 significant digits; exponents above 15 or below -3 switch to the d.dddEn form. Example:
// 1e20 has exponent 21 and gives "1E20"; 0.0001 has exponent -3 and stays "0,0001" under a ','
// separator; 0.00001 gives "1E-5".
std::string FloatToStr(double value, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    Decimal d = ToDecimal(value, 15);
    if (d.digits.empty())
        return "0";
    std::string r = value < 0 ? "-" : "";
    if (d.exponent > 15 || d.exponent < -3) {
        r += d.digits[0];
        if (d.digits.size() > 1) {
            r += fs.DecimalSeparator;
            r += d.digits.substr(1);
        }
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
    std::string prefix, suffix; // literals before the first and after the last digit place
    int integerZeros = 0;       // '0' places from the first '0' to the point
    int fractionPlaces = 0;     // '0' and '#' places after the point
    int fractionZeros = 0;      // up to the last '0' after the point
    bool grouping = false;      // a ',' among the integer places
    bool scientific = false;
    bool exponentSign = false; // "E+" shows '+' for non-negative exponents
    int exponentDigits = 0;
    char exponentLetter = 'E';
};

// A ';' inside quotes does not split, and a pattern without ';' gives one section.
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

// '#' places before the first integer '0' are not counted, while every place after it is. Example:
// "#,##0.00" gives grouping, integerZeros 1, fractionPlaces 2 and fractionZeros 2; "0.0#" gives
// fractionPlaces 2 and fractionZeros 1.
NumberPattern ParsePattern(std::string_view section)
{
    NumberPattern p;
    bool seenPlace = false, seenPoint = false, seenZero = false;
    std::string pendingLiteral; // literal text seen after some digit place
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"' || c == '\'') {
            // An unterminated quote takes the rest of the section.
            size_t end = section.find(c, i + 1);
            if (end == std::string_view::npos)
                end = section.size();
            (seenPlace ? pendingLiteral : p.prefix) += section.substr(i + 1, end - i - 1);
            i = end;
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-') && seenPlace && !p.scientific) {
            p.scientific = true;
            p.exponentLetter = c;
            p.exponentSign = section[i + 1] == '+';
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++p.exponentDigits;
                ++i;
            }
            // Steps back one so that the loop's ++i lands on the first character after the
            // exponent zeros.
            --i;
        } else if (c == '0' || c == '#') {
            if (!pendingLiteral.empty()) { // literals between digit places go after the number
                p.suffix += pendingLiteral;
                pendingLiteral.clear();
            }
            seenPlace = true;
            if (seenPoint) {
                ++p.fractionPlaces;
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

// Lays out a non-negative magnitude. Scientific mode moves the exponent so that integerPlaces
// digits precede the point. Example: 12345 with "0.00E+00" has digits "12345" and exponent 5, so
// the shown exponent is 4, rounding to 2 places leaves "123", and the text is "1.23E+04" with '.'
// as the separator.
std::string FormatWithPattern(const NumberPattern& p, double magnitude, const FormatSettings& fs)
{
    std::string integer, fraction, exponentText;
    Decimal d = ToDecimal(magnitude, 17);
    if (p.scientific) {
        int integerPlaces = std::max(p.integerZeros, 1);
        int exponent = d.digits.empty() ? 0 : d.exponent - integerPlaces;
        d.exponent -= exponent;
        RoundDecimal(d, p.fractionPlaces);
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
    if (fraction.size() < static_cast<size_t>(p.fractionZeros))
        fraction.append(static_cast<size_t>(p.fractionZeros) - fraction.size(), '0');
    while (fraction.size() > static_cast<size_t>(p.fractionZeros) && fraction.back() == '0')
        fraction.pop_back();
    // A zero integer part is cleared so that '#' places show nothing, then integerZeros pad it
    // back: 0.5 gives ",50" with "#.00" and "0,50" with "0.00" under a ',' separator.
    if (integer == "0")
        integer.clear();
    if (integer.size() < static_cast<size_t>(p.integerZeros))
        integer.insert(0, static_cast<size_t>(p.integerZeros) - integer.size(), '0');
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

// Sections are positive;negative;zero. The zero section is used only for a value that is exactly
// 0, and a negative section replaces the minus sign; an empty or absent section falls back to the
// first. Example: -0.004 with "0.00" formats as "0,00" and, since no character 1-9 appears
// anywhere in the result, gets no sign.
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
    // Rounds to the nearest scaled integer. The negated comparison also rejects NaN, and the bound
    // keeps the cast within int64_t.
    double scaled = std::nearbyint(value * Currency::Scale);
    if (!(std::fabs(scaled) < 9.2233720368547e18))
        throw EConvertError("'" + FloatToStr(value) + "' is not a valid currency value");
    return Currency{static_cast<int64_t>(scaled)};
}

double CurrencyToDouble(Currency value) { return static_cast<double>(value.Scaled) / Currency::Scale; }

std::string CurrToStr(Currency value, const FormatSettings& fs)
{
    // Negating through uint64_t also handles the most negative Scaled value.
    uint64_t magnitude = value.Scaled < 0 ? 0ull - uint64_t(value.Scaled) : uint64_t(value.Scaled);
    std::string r = value.Scaled < 0 ? "-" : "";
    r += std::to_string(magnitude / Currency::Scale);
    // Adding Scale before to_string keeps the remainder's leading zeros: were Scale 100, a
    // remainder of 5 would print "105" and leave "05".
    std::string fraction = std::to_string(magnitude % Currency::Scale + Currency::Scale).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty()) {
        r += fs.DecimalSeparator;
        r += fraction;
    }
    return r;
}

// Parses as a double first, so the error text is the floating-point one; DoubleToCurrency then
// rounds and range-checks the value.
Currency StrToCurr(std::string_view s, const FormatSettings& fs)
{
    double v;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return DoubleToCurrency(v);
}

} // namespace orv
