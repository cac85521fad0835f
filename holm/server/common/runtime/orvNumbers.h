#pragma once

#include "holm/server/common/runtime/orvFormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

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

} // namespace orv
