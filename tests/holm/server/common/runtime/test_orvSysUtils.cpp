// Format settings, text helpers, number and date parsers/formatters, time stamps and the clock.
#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace orv;

namespace {

// Every test states its settings: under Wine the module's defaults come from the locale.
class SysUtilsTest : public ::testing::Test {
protected:
    // The fixture makes the module settings Brazilian and installs a fake clock at 2026-12-12
    // 10:00 for each test. clockScope_ is declared after clock_, so members are built in that
    // order and torn down in reverse: the clock scope is undone before the clock it points at is
    // destroyed.
    FormatSettingsScope scope_{FormatSettings::Brazilian()};
    FakeClock clock_{EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0)};
    ClockScope clockScope_{clock_};
    // Explicit copies of both setting sets, so table rows can pass them directly instead of
    // relying on whatever the module settings are.
    const FormatSettings br_ = FormatSettings::Brazilian();
    const FormatSettings inv_ = FormatSettings::Invariant();
};

// Runs f and returns the message of an EConvertError it raises. Other exception types propagate.
// When f returns normally, the text "(no error)" is returned, so a missing throw shows up as a
// string mismatch rather than a silent pass.
template <class F> std::string ErrorText(F f)
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no error)";
}

} // namespace

// --- Format settings -----------------------------------------------------------------------

TEST(FormatSettingsTest, ScopeReplacesAndRestoresTheModuleSettings)
{
    // Copied before any scope opens, so the final checks compare against the settings that were in
    // force beforehand.
    const FormatSettings before = DefaultFormatSettings();
    {
        FormatSettingsScope scope(FormatSettings::Invariant());
        EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, '.');
        EXPECT_EQ(FloatToStr(1.5), "1.5");
        // The two-character scope nests inside the invariant one and changes only the separators.
        // ShortDateFormat still reads "yyyy-mm-dd" from the outer scope, while FloatToStr now uses
        // the comma.
        FormatSettingsScope inner(',', '.');
        EXPECT_EQ(FloatToStr(1.5), "1,5");
        EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, "yyyy-mm-dd");
    }
    // Both scopes ended at the closing brace, inner first, so the module settings must be exactly
    // what they were before.
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, before.DecimalSeparator);
    EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, before.ShortDateFormat);
}

#ifdef _WIN32
TEST(FormatSettingsTest, WindowsDefaultsComeFromTheUserLocale)
{
    // Reads one locale string into a zeroed buffer. If the call fails, the buffer stays empty and
    // the result is "".
    auto locale = [](LCTYPE type) {
        char buffer[256] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const FormatSettings& fs = DefaultFormatSettings();
    EXPECT_EQ(std::string(1, fs.DecimalSeparator), locale(LOCALE_SDECIMAL));
    EXPECT_EQ(std::string(1, fs.ThousandSeparator), locale(LOCALE_STHOUSAND));
    EXPECT_EQ(std::string(1, fs.DateSeparator), locale(LOCALE_SDATE));
    EXPECT_EQ(fs.ShortDateFormat, locale(LOCALE_SSHORTDATE));
    EXPECT_EQ(fs.LongMonthNames[0], locale(LOCALE_SMONTHNAME1));
    // Windows numbers day names from Monday as 1, so SDAYNAME7 is Sunday, which matches index 0 of
    // LongDayNames.
    EXPECT_EQ(fs.LongDayNames[0], locale(LOCALE_SDAYNAME7)); // Sunday
    // The locale's own settings read back what they write.
    double now = Now();
    // The tolerance is one second because DateTimeToStr writes whole seconds (the "c" rows below
    // show hh:nn:ss), so milliseconds are lost on the way back.
    EXPECT_NEAR(StrToDateTime(DateTimeToStr(now, fs), fs), now, 1.0 / 86400);
    EXPECT_EQ(StrToFloat(FloatToStr(1234.5, fs), fs), 1234.5);
}
#else
// Away from Windows the defaults are fixed Brazilian values. Index 2 is March because the month
// arrays start at January as 0.
TEST(FormatSettingsTest, NativeDefaultsAreBrazilian)
{
    const FormatSettings& fs = DefaultFormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ThousandSeparator, '.');
    EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fs.LongMonthNames[2], "março");
}
#endif

// --- Texts -----------------------------------------------------------------------------------

TEST(TextTest, CaseMappingAsciiAndWindows1252)
{
    // ascii is UpperCase, which maps only a-z; ansi is AnsiUpperCase over Windows-1252 letters;
    // ansiLower lowercases the ansi column. ß has no single-byte capital and ÷ and × are not
    // letters, so every mapping leaves them alone.
    struct Case {
        std::string in, ascii, ansi, ansiLower;
    } cases[] = {
        {"Ação x", "AçãO X", "AÇÃO X", "ação x"},
        {"šžœÿ", "šžœÿ", "ŠŽŒŸ", "šžœÿ"},
        {"ß÷×µ", "ß÷×µ", "ß÷×µ", "ß÷×µ"}, // no single-byte capital / not letters
        {"ÀÞ", "ÀÞ", "ÀÞ", "àþ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpperCase(c.in), c.ascii) << c.in;
        EXPECT_EQ(AnsiUpperCase(c.in), c.ansi) << c.in;
        EXPECT_EQ(AnsiLowerCase(c.ansi), c.ansiLower) << c.in;
    }
    // LowerCase touches only ASCII, so Ç stays capital while A becomes a.
    EXPECT_EQ(LowerCase("ÇA"), "Ça");
}

TEST(TextTest, ComparisonsAndTrim)
{
    // CompareText folds ASCII case, and when one text is a prefix of the other, the shorter one
    // sorts first.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("Ralvento", "RALVENTO"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    // CompareStr compares raw bytes, so 'B' (0x42) sorts before 'a' (0x61).
    EXPECT_LT(CompareStr("B", "a"), 0); // byte order
    // In Windows-1252 é is 0xE9, which sorts above 'z' (0x7A) only when bytes are compared as
    // unsigned.
    EXPECT_GT(CompareStr("é", "z"), 0); // bytes are unsigned
    EXPECT_TRUE(SameText("Tabela", "TABELA"));
    // SameText folds only ASCII, so ç and Ç differ. AnsiSameText also folds Windows-1252 letters,
    // but texts of different lengths still differ.
    EXPECT_FALSE(SameText("ação", "AÇÃO"));
    EXPECT_TRUE(AnsiSameText("ação", "AÇÃO"));
    EXPECT_FALSE(AnsiSameText("ação", "AÇÃ"));
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
    EXPECT_EQ(Trim("   "), "");
    // Every byte up to the blank (0x20) is trimmed, including \x01, while \x7F sits above the
    // blank and is kept. The view points into padded without copying, so padded must outlive it.
    const std::string padded = "\x01 inner \x7F";
    const std::string_view view = TrimmedView(padded);
    EXPECT_EQ(view, "inner \x7F"); // only bytes up to the blank count
    EXPECT_EQ(view.data(), padded.data() + 2);
}

TEST(TextTest, Windows1252AndUtf16)
{
    // The euro sign is one byte in Windows-1252 but maps to U+20AC, outside Latin-1.
    EXPECT_EQ(AnsiToWide("€ação"), u"\u20ACa\u00E7\u00E3o");
    EXPECT_EQ(WideToAnsi(u"\u20ACa\u00E7\u00E3o\u0178"), "€açãoŸ");
    // Characters with no Windows-1252 byte become '?'. U+1F600 is a surrogate pair in UTF-16 yet
    // still yields a single '?'.
    EXPECT_EQ(WideToAnsi(u"a\u4E2Db\U0001F600c"), "a?b?c"); // one '?' per character
    // Every nonzero byte value must survive the trip to UTF-16 and back unchanged.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
}

// --- Integers ----------------------------------------------------------------------------------

TEST(IntegerTest, ParserTable)
{
    // Each row gives a text, whether TryStrToInt accepts it, and the value it must produce.
    // Leading blanks are allowed but trailing ones are not. Hex takes a $, 0x or x prefix, and
    // eight hex digits wrap into 32 bits ($FFFFFFFF is -1), while nine digits fail.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"  42", true, 42},
        {"+7", true, 7},
        {"-15", true, -15},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$FF", true, 255},
        {"0x7fffffff", true, 0x7fffffff},
        {"$FFFFFFFF", true, -1},
        {"x10", true, 16},
        {"-$10", true, -16},
        {"$100000000", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"12 ", false, 0},
        {"1e3", false, 0},
        {"1.0", false, 0},
        {"abc", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"--1", false, 0},
        {"$G", false, 0},
        {"²", false, 0},
    };
    for (const Case& c : cases) {
        // Seeded with a value no row yields, so a failed parse that still wrote to v is caught.
        int32_t v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
        } else {
            EXPECT_EQ(v, 12345) << c.text; // untouched on failure
            EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
        }
    }
    // The message quotes the input text exactly.
    EXPECT_EQ(ErrorText([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    // On any text TryStrToInt rejects, StrToIntDef returns the given default instead of raising.
    EXPECT_EQ(StrToIntDef("x", -1), -1);
}

TEST(IntegerTest, Int64ParserAndFormatters)
{
    // The 64-bit parser keeps the same rules at the int64 limits. $FFFFFFFF is 4294967295 here
    // rather than -1, because hex wraps at the target width.
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("$FFFFFFFF"), 0xFFFFFFFFll);
    EXPECT_EQ(IntToStr(-2147483648ll), "-2147483648");
    // The digit count is a minimum width, never a cut: 0x12345 asked for 2 digits still prints all
    // five.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    // true prints as "-1", not "1".
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
}

// --- Floating point ----------------------------------------------------------------------------

TEST_F(SysUtilsTest, FloatParserTableWithBothSeparators)
{
    // Only the settings' DecimalSeparator counts as a decimal point, and no thousand separator is
    // allowed, so "1.234,5" fails. Exponents need digits after the sign. Values that overflow a
    // double (1e400), inf, nan and hex are refused. A leading or trailing separator with digits on
    // the other side is accepted.
    struct Case {
        const char* text;
        char separator;
        bool ok;
        double value;
    } cases[] = {
        {"1,5", ',', true, 1.5},
        {"1.5", '.', true, 1.5},
        {"1.5", ',', false, 0},
        {"1,5", '.', false, 0},
        {"-0,25", ',', true, -0.25},
        {" 3 ", ',', true, 3},
        {"+2", '.', true, 2},
        {"1E3", ',', true, 1000},
        {"1,5e-2", ',', true, 0.015},
        {"2.5E+2", '.', true, 250},
        {",5", ',', true, 0.5},
        {"5,", ',', true, 5},
        {"0,1", ',', true, 0.1},
        {"", ',', false, 0},
        {",", ',', false, 0},
        {"e5", '.', false, 0},
        {"1e", '.', false, 0},
        {"1e+", '.', false, 0},
        {"1.234,5", ',', false, 0},
        {"1e400", '.', false, 0},
        {"1 5", '.', false, 0},
        {"inf", '.', false, 0},
        {"nan", '.', false, 0},
        {"0x10", '.', false, 0},
        {"123456789012345678901234567890", '.', true, 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        // Each row overrides only the decimal separator on a copy of the Brazilian settings.
        FormatSettings fs = br_;
        fs.DecimalSeparator = c.separator;
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v, fs), c.ok) << c.text << " sep " << c.separator;
        if (c.ok) {
            // Exact equality requires the parse to be correctly rounded, e.g. "0,1" must give the
            // double nearest to 0.1.
            EXPECT_EQ(v, c.value) << c.text; // correctly rounded: exact equality
        } else {
            EXPECT_THROW(StrToFloat(c.text, fs), EConvertError) << c.text;
        }
    }
    EXPECT_EQ(ErrorText([&] { StrToFloat("1.5", br_); }), "'1.5' is not a valid floating point value");
    // The module's settings are the default.
    EXPECT_EQ(StrToFloat("12,5"), 12.5);
}

TEST_F(SysUtilsTest, FloatToStrTableWithBothSeparators)
{
    // FloatToStr uses up to 15 significant digits. 999999999999999 fits and prints plainly, while
    // 1e15 needs 16 digits and switches to exponent form; 0.0001 stays plain but 0.00001 does not.
    // Negative zero prints as "0", and NaN and infinities print in capitals.
    struct Case {
        double value;
        const char* comma;
        const char* point;
    } cases[] = {
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {1.5, "1,5", "1.5"},
        {-0.25, "-0,25", "-0.25"},
        {12.5, "12,5", "12.5"},
        {100, "100", "100"},
        {1.0 / 3, "0,333333333333333", "0.333333333333333"},
        {2.0 / 3, "0,666666666666667", "0.666666666666667"},
        {0.1 + 0.2, "0,3", "0.3"}, // 15 digits hide the binary noise
        {123456789012345, "123456789012345", "123456789012345"},
        {999999999999999, "999999999999999", "999999999999999"},
        {1e15, "1E15", "1E15"},
        {1.5e20, "1,5E20", "1.5E20"},
        {0.0001, "0,0001", "0.0001"},
        {0.00001, "1E-5", "1E-5"},
        {-1.5e-7, "-1,5E-7", "-1.5E-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
        {std::numeric_limits<double>::infinity(), "INF", "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value, br_), c.comma) << c.point;
        EXPECT_EQ(FloatToStr(c.value, inv_), c.point);
    }
}

TEST_F(SysUtilsTest, FormatFloatTableWithBothSeparators)
{
    // In the format, ',' means grouping and '.' means the decimal point, and both are written with
    // the settings' characters. 9999.5 rounds to 10000 before grouping. 0.125 is an exact half and
    // rounds away from zero, while 1.005 is stored just below the half and rounds down. Sections
    // split by ';' are positive, negative and zero, and the negative section drops the minus.
    struct Case {
        const char* format;
        double value;
        const char* brazilian;
        const char* invariant;
    } cases[] = {
        {"#,##0", 1234, "1.234", "1,234"},
        {"#,##0", 1234567, "1.234.567", "1,234,567"},
        {"#,##0", 999, "999", "999"},
        {"#,##0", 0, "0", "0"},
        {"#,##0", -1234, "-1.234", "-1,234"},
        {"#,##0", 9999.5, "10.000", "10,000"},
        {"#,##0.00", 1234.5, "1.234,50", "1,234.50"},
        {"0.00", 0.125, "0,13", "0.13"},  // exact half: away from zero
        {"0.00", 1.005, "1,00", "1.00"},  // 1.00499999999999989...
        {"0.00", -0.001, "0,00", "0.00"}, // no "-0"
        {"0.0#", 1.5, "1,5", "1.5"},
        {"0.0#", 1.556, "1,56", "1.56"},
        {"#.##", 0.5, ",5", ".5"},
        {"#", 0, "", ""},
        {"000", 7, "007", "007"},
        {"0", 2.5, "3", "3"},
        {"0;(0)", -5, "(5)", "(5)"},
        {"0;(0);'zero'", 0, "zero", "zero"},
        {"'R$ '#,##0.00", 1234.5, "R$ 1.234,50", "R$ 1,234.50"},
        {"0.00E+00", 12345, "1,23E+04", "1.23E+04"},
        {"0.0E-0", 0.000123, "1,2E-4", "1.2E-4"},
        {"0.0E+0", 9.99, "1,0E+1", "1.0E+1"},
        {"", 1.5, "1,5", "1.5"},
    };
    // Each format is checked under both setting sets, so the same pattern must swap separators
    // without changing digits or rounding.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value, br_), c.brazilian) << c.format << " " << c.value;
        EXPECT_EQ(FormatFloat(c.format, c.value, inv_), c.invariant) << c.format << " " << c.value;
    }
}

TEST_F(SysUtilsTest, CurrencyTextAndRounding)
{
    // Currency holds its value times 10000, so 125000 is 12.5 and -1 is -0.0001. The int64 minimum
    // must print without overflowing on negation.
    struct Case {
        int64_t scaled;
        const char* text;
    } cases[] = {{125000, "12,5"},
                 {-1, "-0,0001"},
                 {30000, "3"},
                 {0, "0"},
                 {-9223372036854775807ll - 1, "-922337203685477,5808"}};
    for (const Case& c : cases)
        EXPECT_EQ(CurrToStr(Currency{c.scaled}, br_), c.text);
    EXPECT_EQ(CurrToStr(Currency{125000}, inv_), "12.5");
    // 1.23456 × 10000 = 12345.6, which rounds to 12346. -2.5e-4 × 10000 = -2.5, which rounds half
    // to even, giving -2, unlike FormatFloat's away-from-zero rule.
    EXPECT_EQ(DoubleToCurrency(1.23456).Scaled, 12346);
    EXPECT_EQ(DoubleToCurrency(-2.5e-4).Scaled, -2); // half to even
    EXPECT_EQ(StrToCurr("12,5", br_).Scaled, 125000);
    // 1e16 × 10000 exceeds the int64 range of the scaled value, so it raises instead of wrapping.
    EXPECT_THROW(DoubleToCurrency(1e16), EConvertError);
    EXPECT_THROW(DoubleToCurrency(std::nan("")), EConvertError);
}

// --- Time stamps and dates ---------------------------------------------------------------------

TEST(TimeStampTest, ConversionTable)
{
    // 86399999.6 ms into day 0 rounds to 86400000 ms, a full day, so the stamp lands on the next
    // date at time 0.
    const double almostMidnight = 86399999.6 / MSecsPerDay; // 23:59:59.9996
    // Date counts days with 0001-01-01 as day 1, so 1899-12-30 (value 0) is 693594, and Time is
    // milliseconds since midnight. For negative values the integer part picks the day and the
    // fraction's magnitude is the time: -1.25 is day -1 at 0.25 × 86400000 = 21600000 ms.
    struct Case {
        double value;
        int32_t date, time;
        double back; // TimeStampToDateTime of the stamp
    } cases[] = {
        {0, 693594, 0, 0},
        {1.5, 693595, 43200000, 1.5},
        {-1.25, 693593, 21600000, -1.25}, // 1899-12-29 06:00: the fraction's magnitude is the time
        {-693593, 1, 0, -693593},         // 0001-01-01
        {almostMidnight, 693595, 0, 1},   // rounds to the next day
        {1 + 0.4 / MSecsPerDay, 693595, 0, 1},
        {1 + 1.0 / MSecsPerDay, 693595, 1, 1 + 1.0 / MSecsPerDay},
        {46368 + 0.75, 693594 + 46368, 64800000, 46368.75},
    };
    for (const Case& c : cases) {
        TimeStamp s = DateTimeToTimeStamp(c.value);
        EXPECT_EQ(s.Date, c.date) << c.value;
        EXPECT_EQ(s.Time, c.time) << c.value;
        EXPECT_DOUBLE_EQ(TimeStampToDateTime(s), c.back) << c.value;
        // Each stamp must also survive the trip through a single millisecond count.
        EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(s)), s) << c.value;
    }
    // Brace order puts Time before Date, so {1, 693594} is Time 1 on Date 693594, and the count is
    // Date × MSecsPerDay + Time.
    EXPECT_EQ(TimeStampToMSecs(TimeStamp{1, 693594}), 693594ll * MSecsPerDay + 1);
}

TEST(TimeStampTest, InvalidValuesRaise)
{
    // Date 0 and negative times are rejected. The message prints Date, then Time, so {-1, 5} reads
    // "5.-1".
    EXPECT_EQ(ErrorText([] { TimeStampToDateTime(TimeStamp{0, 0}); }), "'0.0' is not a valid timestamp");
    EXPECT_EQ(ErrorText([] { TimeStampToDateTime(TimeStamp{-1, 5}); }), "'5.-1' is not a valid timestamp");
    EXPECT_THROW(TimeStampToDateTime(TimeStamp{0, -3}), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(std::numeric_limits<double>::infinity()), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(1e12), EConvertError);
    // Stored milliseconds of a date-time field read back through the time stamp.
    int64_t ms = TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 45)));
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", TimeStampToDateTime(MSecsToTimeStamp(ms))), "20260305070809045");
}

TEST(DateTest, EncodeDecodeTableAndRoundTrip)
{
    // value is days since 1899-12-30. DayOfWeek runs from 1 for Sunday to 7 for Saturday:
    // 1899-12-30 is 7, and 46368 is a multiple of 7, so 2026-12-12 is also 7.
    struct Case {
        int y, m, d;
        double value;
        int dayOfWeek;
    } cases[] = {
        {1899, 12, 30, 0, 7},  {1900, 1, 1, 2, 2},         {2000, 2, 29, 36585, 3},  {2026, 12, 12, 46368, 7},
        {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6}, {1600, 3, 1, -109511, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
        EXPECT_EQ(DayOfWeek(c.value), c.dayOfWeek) << c.y;
    }
    // Steps by 97 through every day number from 1 up to 3652059, which is 9999-12-31 (2958465 +
    // 693594). DateDelta converts a day number into a date value.
    for (int dayNumber = 1; dayNumber < 3652060; dayNumber += 97) {
        int y, m, d;
        double value = dayNumber - DateDelta;
        DecodeDate(value, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), value) << dayNumber;
    }
    struct Bad {
        int y, m, d;
    } bad[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1}, {10000, 1, 1}, {2000, 13, 1}, {2000, 0, 1}, {2000, 4, 31}};
    for (const Bad& b : bad)
        EXPECT_EQ(ErrorText([&] { EncodeDate(b.y, b.m, b.d); }), "Invalid argument to date encode");
    EXPECT_EQ(ErrorText([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
    // Milliseconds must stay below 1000.
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DateTest, DecodeTimeRoundsToTheMillisecond)
{
    int h, n, s, z;
    // DecodeTime rounds to the nearest millisecond, so 45 ms comes back exactly rather than 44
    // from floating-point error.
    DecodeTime(EncodeTime(7, 8, 9, 45), h, n, s, z);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 7 * 10000000 + 8 * 100000 + 9 * 1000 + 45);
    DecodeTime(86399999.6 / MSecsPerDay, h, n, s, z); // 23:59:59.9996 is the next midnight
    EXPECT_EQ(h + n + s + z, 0);
    // As with time stamps, a negative value's time comes from the fraction's magnitude: 0.25 of a
    // day is 06:00.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(h, 6);
}

TEST_F(SysUtilsTest, FormatDateTimeTable)
{
    // The specifiers exercised: m right after h means minutes, n always means minutes, z is
    // unpadded and zzz padded, and ddddd is the short date. c is the short date plus the long
    // time, with the time omitted at exactly midnight. '/' is written as the settings' date
    // separator, and am/pm and a/p keep the pattern's case.
    const double value = EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 45); // a Thursday
    const double evening = EncodeDate(2026, 3, 5) + EncodeTime(19, 5, 0, 0);
    const double midnight = EncodeDate(2026, 3, 5);
    struct Case {
        const char* format;
        double value;
        const char* brazilian;
        const char* invariant;
    } cases[] = {
        {"dd/mm/yyyy", value, "05/03/2026", "05-03-2026"},
        {"ddmmyyyyhhnnsszzz", value, "05032026070809045", "05032026070809045"},
        {"yyyymmddhhnnss", value, "20260305070809", "20260305070809"},
        {"DDMMYYYY", value, "05032026", "05032026"},
        {"d/m/yy", value, "5/3/26", "5-3-26"},
        {"hh:mm", value, "07:08", "07:08"}, // m right after an hour is minutes
        {"h:n:s.z", value, "7:8:9.45", "7:8:9.45"},
        {"mmm mmmm", value, "mar março", "Mar March"},
        {"ddd dddd", value, "qui quinta-feira", "Thu Thursday"},
        {"ddddd", value, "05/03/2026", "2026-03-05"},
        {"c", value, "05/03/2026 07:08:09", "2026-03-05 07:08:09"},
        {"c", midnight, "05/03/2026", "2026-03-05"},
        {"t", value, "07:08", "07:08"},
        {"tt", value, "07:08:09", "07:08:09"},
        {"h:nn am/pm", value, "7:08 am", "7:08 am"},
        {"h:nn AM/PM", evening, "7:05 PM", "7:05 PM"},
        {"hh a/p", evening, "07 p", "07 p"},
        {"hh:nn ampm", evening, "07:05 ", "07:05 PM"},
        {"hh 'h' nn \"min\"", value, "07 h 08 min", "07 h 08 min"},
        {"yyyy-mm-dd'T'hh:nn:ss", value, "2026-03-05T07:08:09", "2026-03-05T07:08:09"},
        {"dd/mm/yyyy", -1.25, "29/12/1899", "29-12-1899"},
    };
    // Brazilian settings yield an empty PM designator for ampm, leaving "07:05 ", while the
    // invariant settings yield "PM".
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.format, c.value, br_), c.brazilian) << c.format;
        EXPECT_EQ(FormatDateTime(c.format, c.value, inv_), c.invariant) << c.format;
    }
    EXPECT_EQ(DateToStr(value, br_), "05/03/2026");
    EXPECT_EQ(TimeToStr(value, br_), "07:08:09");
    EXPECT_EQ(DateTimeToStr(value, br_), "05/03/2026 07:08:09");
    // A pattern that names itself stops instead of recursing.
    FormatSettings selfish = br_;
    selfish.ShortDateFormat = "ddddd";
    EXPECT_EQ(FormatDateTime("ddddd", value, selfish), "");
}

TEST_F(SysUtilsTest, DateTimeParserTable)
{
    // The fake clock says 2026; two-digit years fall in 1976..2075.
    struct Case {
        const char* text;
        bool brazilian; // else invariant settings
        // Time rows take the decimal separator before milliseconds (",5" is 500 ms). 12 am is
        // 00:00, AM/PM may lead the time, and 13 PM is refused. The date-and-time parser also
        // accepts a date alone or a time alone.
        int kind;       // 0 date, 1 time, 2 date and time
        bool ok;
        double value;
    } cases[] = {
        {"05/03/2026", true, 0, true, EncodeDate(2026, 3, 5)},
        {" 5/3/2026 ", true, 0, true, EncodeDate(2026, 3, 5)},
        {"5/3/26", true, 0, true, EncodeDate(2026, 3, 5)},
        {"5/3/99", true, 0, true, EncodeDate(1999, 3, 5)},
        {"5/3/75", true, 0, true, EncodeDate(2075, 3, 5)},
        {"5/3/76", true, 0, true, EncodeDate(1976, 3, 5)},
        {"05/03", true, 0, true, EncodeDate(2026, 3, 5)},
        {"2026-03-05", false, 0, true, EncodeDate(2026, 3, 5)},
        {"31/02/2026", true, 0, false, 0},
        {"05-03-2026", true, 0, false, 0},
        {"05/03/2026x", true, 0, false, 0},
        {"", true, 0, false, 0},
        {"07:08:09", true, 1, true, EncodeTime(7, 8, 9, 0)},
        {"7:08", true, 1, true, EncodeTime(7, 8, 0, 0)},
        {"7", true, 1, true, EncodeTime(7, 0, 0, 0)},
        {"07:08:09,5", true, 1, true, EncodeTime(7, 8, 9, 500)},
        {"07:08:09.045", false, 1, true, EncodeTime(7, 8, 9, 45)},
        {"7:05 PM", true, 1, true, EncodeTime(19, 5, 0, 0)},
        {"12:00 am", true, 1, true, EncodeTime(0, 0, 0, 0)},
        {"PM 1:00", true, 1, true, EncodeTime(13, 0, 0, 0)},
        {"13:00 PM", true, 1, false, 0},
        {"24:00", true, 1, false, 0},
        {"7:60", true, 1, false, 0},
        {"7:", true, 1, false, 0},
        {"05/03/2026 07:08:09", true, 2, true, EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 0)},
        {"05/03/2026", true, 2, true, EncodeDate(2026, 3, 5)},
        {"07:08", true, 2, true, EncodeTime(7, 8, 0, 0)},
        {"29/12/1899 06:00", true, 2, true, -1.25},
        {"05/03/2026 07:08 xx", true, 2, false, 0},
        {"abc", true, 2, false, 0},
    };
    for (const Case& c : cases) {
        const FormatSettings& fs = c.brazilian ? br_ : inv_;
        // The value is compared only when both expect and get success, so a failing parse's output
        // is never checked.
        double v = -1;
        bool ok = c.kind == 0   ? TryStrToDate(c.text, v, fs)
                  : c.kind == 1 ? TryStrToTime(c.text, v, fs)
                                : TryStrToDateTime(c.text, v, fs);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(ErrorText([&] { StrToDate("abc", br_); }), "'abc' is not a valid date");
    EXPECT_EQ(ErrorText([&] { StrToTime("abc", br_); }), "'abc' is not a valid time");
    EXPECT_EQ(ErrorText([&] { StrToDateTime("abc", br_); }), "'abc' is not a valid date and time");
    // Month-first settings read the first number as the month.
    FormatSettings us = inv_;
    us.ShortDateFormat = "M/d/yyyy";
    us.DateSeparator = '/';
    EXPECT_EQ(StrToDate("3/5/2026", us), EncodeDate(2026, 3, 5));
}

// --- Clock ---------------------------------------------------------------------------------------

TEST(ClockTest, FakeClockDrivesNowAndSleep)
{
    // Starts 100 ms before 2027 with the monotonic count at 5000. Sleep(250) advances both, giving
    // 5250 and a wall time of 00:00:00.150 on 2027-01-01. Advance(-1000) then moves the wall time
    // back into 2026.
    FakeClock fake(EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 59, 900), 5000);
    {
        ClockScope scope(fake);
        EXPECT_EQ(&CurrentClock(), &fake);
        EXPECT_EQ(CurrentYear(), 2026);
        CurrentClock().Sleep(250);
        EXPECT_EQ(CurrentClock().MonotonicMs(), 5250);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Now()), "2027-01-01 00:00:00.150");
        EXPECT_EQ(Date(), EncodeDate(2027, 1, 1));
        EXPECT_EQ(fake.SleptMs(), 250);
        fake.Advance(-1000); // wall clock may go back; it is the test's to say
        EXPECT_EQ(CurrentYear(), 2026);
    }
    // Leaving the scope restores the system clock as the current one.
    EXPECT_EQ(&CurrentClock(), &SystemClock());
}

TEST(ClockTest, SystemClockMovesForward)
{
    // Runs on real time. It expects at least 15 ms after a 20 ms sleep, leaving slack, and a wall
    // time later than 2020.
    Clock& clock = SystemClock();
    int64_t start = clock.MonotonicMs();
    double wall = clock.Now();
    clock.Sleep(20);
    EXPECT_GE(clock.MonotonicMs() - start, 15);
    EXPECT_GE(clock.Now(), wall);
    EXPECT_GT(wall, EncodeDate(2020, 1, 1));
}
