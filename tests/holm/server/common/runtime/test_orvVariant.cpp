// Variant: conversions, text form, checked arithmetic, comparison, interface references.
#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/runtime/orvVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace orv;

namespace {

// Integer limits used for the overflow, promotion and rounding edge cases in the tables below.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Currency takes a scaled integer, and the tables treat it as the amount times 10000: Cur(125000)
// prints as 12,5, Cur(10000) compares equal to 1, and VarToCurrency(7) gives 70000.
Variant Cur(int64_t scaled) { return Variant(Currency{scaled}); }
// Builds a Date variant from a day number whose fraction is the time of day; it is the same number
// as a Double, but a different type.
Variant Dt(double d) { return Variant::FromDate(d); }
// Forces the Int64 type, since a plain int literal would build an Int32 variant and equality
// includes the type.
Variant I64(int64_t v) { return Variant(v); }

// Each test runs under Brazilian format settings, where the comma is the decimal separator and
// dates read day/month/year, with a fake clock fixed on one date for as long as the fixture lives.
class VariantTest : public ::testing::Test {
protected:
    FormatSettingsScope scope_{FormatSettings::Brazilian()};
    FakeClock clock_{EncodeDate(2026, 12, 12)};
    // Must follow clock_, which it refers to: members are built in declaration order and destroyed
    // in reverse.
    ClockScope clockScope_{clock_};
};

// Which exception a call raised: "" for none.
std::string Raised(const std::function<void()>& f)
{
    // Reports the known error types by name, and any other standard exception with its message, so
    // table cases can compare a single string and a wrong exception type still shows up as a
    // mismatch.
    try {
        f();
    } catch (const EVariantError&) {
        return "EVariantError";
    } catch (const EIntOverflow&) {
        return "EIntOverflow";
    } catch (const EZeroDivide&) {
        return "EZeroDivide";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

// A COM object that counts its references.
struct Counted : IInterface {
    // Starts at zero so the test can check exact counts after each copy, move, clear and scope
    // exit.
    uint32_t refs = 0;
    HResult ORV_STDCALL QueryInterface(const TGUID&, void** out) override
    {
        *out = nullptr;
        // Answers no interface for any id, so only AddRef and Release matter to the tests.
        return kE_NOINTERFACE;
    }
    uint32_t ORV_STDCALL AddRef() override { return ++refs; }
    // Only decrements and never deletes: the object lives on the test's stack, and its count must
    // stay readable after every Variant has released it.
    uint32_t ORV_STDCALL Release() override { return --refs; }
};

// Plain type for object-pointer variants and for the check that raw pointers cannot build a
// Variant.
struct Record {
    int id;
};
// Unrelated type: asking a variant for it as an object must give null.
struct Other {};

} // namespace

// Narrower ints widen to Int32, unsigned int becomes Int64, float becomes Double, narrow and
// string_view text become String, and char16_t text keeps its own WideString type.
TEST_F(VariantTest, TypesOfConstructedValues)
{
    struct Case {
        Variant v;
        VarType type;
    } cases[] = {
        {Variant(), VarType::Empty},
        {Variant::Null(), VarType::Null},
        {Variant(5), VarType::Int32},
        {Variant(int16_t(5)), VarType::Int32},
        {Variant(5u), VarType::Int64},
        {Variant(int64_t(5)), VarType::Int64},
        {Variant(1.5), VarType::Double},
        {Variant(1.5f), VarType::Double},
        {Cur(1), VarType::Currency},
        {Variant(true), VarType::Bool},
        {Dt(1), VarType::Date},
        {Variant("a"), VarType::String},
        {Variant(std::string_view("a")), VarType::String},
        {Variant(u"a"), VarType::WideString},
        {Variant(std::vector<Variant>{1, "x"}), VarType::Array},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.Type(), c.type) << VarDebugText(c.v);
    // IntValue reads the Int64 built from 5u as 5. The next checks show that these accessors do
    // not convert between types: IntValue raises for String and Currency, and CurrencyValue raises
    // for Int32.
    EXPECT_EQ(Variant(5u).IntValue(), 5);
    // Pointers never become booleans behind the caller's back.
    static_assert(!std::is_constructible_v<Variant, int*>);
    static_assert(!std::is_constructible_v<Variant, Record*>);
    EXPECT_EQ(Raised([] { (void)Variant("a").IntValue(); }), "EVariantError");
    EXPECT_EQ(Raised([] { (void)Cur(1).IntValue(); }), "EVariantError");
    EXPECT_EQ(Raised([] { (void)Variant(1).CurrencyValue(); }), "EVariantError");
}

// With a comma separator, 1/3 prints to 15 significant digits. A date prints its time only when
// the time is nonzero, true prints as -1, and Null and Empty both print as empty text.
TEST_F(VariantTest, TextForms)
{
    const double when = EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 0);
    struct Case {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(-5), "-5"},
        {I64(kMin64), "-9223372036854775808"},
        {Variant(1.5), "1,5"},
        {Variant(1.0 / 3), "0,333333333333333"},
        {Cur(125000), "12,5"},
        {Variant(true), "-1"},
        {Variant(false), "0"},
        {Dt(EncodeDate(2026, 3, 5)), "05/03/2026"},
        {Dt(when), "05/03/2026 07:08:09"},
        {Variant("ação"), "ação"},
        {Variant(u"a\u00E7\u00E3o\u20AC"), "ação€"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarToStr(c.v), c.text) << VarDebugText(c.v);
    {
        // Switches the decimal separator to a point for this block only; the fixture's Brazilian
        // settings apply again after the closing brace.
        FormatSettingsScope point('.', ',');
        EXPECT_EQ(VarToStr(Variant(1.5)), "1.5");
    }
    // The UTF-8 narrow text becomes UTF-16, with ç and ã each one code unit.
    EXPECT_EQ(VarToWideStr(Variant("ação")), u"a\u00E7\u00E3o");
    // Arrays and objects have no text form, so both raise EVariantError.
    for (const Variant& v : {Variant(std::vector<Variant>{1}), Variant::FromObject(&clock_)})
        EXPECT_EQ(Raised([&] { VarToStr(v); }), "EVariantError") << VarDebugText(v);
    // The message names both the source type and the target type.
    try {
        VarToStr(Variant(std::vector<Variant>{}));
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Array) into type (String)");
    }
}

TEST_F(VariantTest, IntegerConversions)
{
    // Doubles and currency round half to even before the range check: 2.5 gives 2, 3.5 gives 4 and
    // -2.5 gives -2. 2147483647.5 would round up to 2^31 and raises, while -2147483648.5 rounds to
    // the even kMin32 and fits.
    struct Case {
        Variant v;
        const char* error; // "" when it converts
        // Read only when error is empty. Text is parsed as a number under the current settings and
        // then rounded, so "2,5" gives 2, "2.5" fails, leading blanks are skipped and a $ prefix
        // reads hexadecimal (" $10" is 16).
        int32_t value;
    } cases[] = {
        {Variant(), "", 0},
        {Variant(true), "", -1},
        {Variant(kMin32), "", kMin32},
        {I64(kMax32), "", kMax32},
        {I64(int64_t(kMax32) + 1), "EVariantError", 0},
        {Variant(2.5), "", 2}, // halves to even
        {Variant(3.5), "", 4},
        {Variant(-2.5), "", -2},
        {Variant(2147483647.4), "", kMax32},
        {Variant(2147483647.5), "EVariantError", 0},
        {Variant(-2147483648.5), "", kMin32},
        {Variant(std::numeric_limits<double>::quiet_NaN()), "EVariantError", 0},
        {Cur(25000), "", 2},
        {Cur(35000), "", 4},
        {Cur(-15000), "", -2},
        {Dt(1.75), "", 2},
        {Variant("42"), "", 42},
        {Variant(" $10"), "", 16},
        {Variant("2,5"), "", 2},
        {Variant("2.5"), "EVariantError", 0},
        {Variant("abc"), "EVariantError", 0},
        {Variant(""), "EVariantError", 0},
        {Variant(u"17"), "", 17},
        {Variant::Null(), "EVariantError", 0},
        {Variant(std::vector<Variant>{}), "EVariantError", 0},
    };
    for (const Case& c : cases) {
        int32_t got = 0;
        EXPECT_EQ(Raised([&] { got = VarToInt(c.v); }), c.error) << VarDebugText(c.v);
        // The value is compared only for cases expecting no exception, since got keeps its initial
        // 0 when the call raises.
        if (!*c.error) {
            EXPECT_EQ(got, c.value) << VarDebugText(c.v);
        }
    }
    // Int64 conversion from text reaches kMax64. The double -9.2233720368547758e18 is exactly
    // -2^63 and fits, while its positive twin is 2^63, one past kMax64, and raises.
    EXPECT_EQ(VarToInt64(Variant("9223372036854775807")), kMax64);
    EXPECT_EQ(VarToInt64(Variant(-9.2233720368547758e18)), kMin64);
    EXPECT_EQ(Raised([] { VarToInt64(Variant(9.2233720368547758e18)); }), "EVariantError");
    // Empty text, "abc" and Null all raise rather than read as 0, unlike an Empty variant, which
    // converts to 0.
    try {
        VarToInt(Variant("abc"));
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer)");
    }
}

// Cur(-1) is -0.0001 because of the four-decimal scale. true reads as -1, Empty as 0, Null raises,
// and point-decimal text fails under comma settings.
TEST_F(VariantTest, FloatBoolDateAndCurrencyConversions)
{
    EXPECT_EQ(VarToFloat(Variant("12,5")), 12.5);
    EXPECT_EQ(VarToFloat(Cur(-1)), -0.0001);
    EXPECT_EQ(VarToFloat(Variant(true)), -1);
    EXPECT_EQ(VarToFloat(Variant()), 0);
    EXPECT_EQ(Raised([] { VarToFloat(Variant("12.5")); }), "EVariantError");
    EXPECT_EQ(Raised([] { VarToFloat(Variant::Null()); }), "EVariantError");

    // Any nonzero number is true, 256 included. Text accepts true/false in any case with blanks
    // trimmed, or a numeric string, but not T or yes.
    struct BoolCase {
        Variant v;
        const char* error;
        bool value;
    } bools[] = {
        {Variant(), "", false},
        {Variant(0), "", false},
        {Variant(256), "", true},
        {Variant(0.0), "", false},
        {Variant(0.1), "", true},
        {Cur(1), "", true},
        {Variant("TRUE"), "", true},
        {Variant(" false "), "", false},
        {Variant("-1"), "", true},
        {Variant("0,0"), "", false},
        {Variant("T"), "EVariantError", false},
        {Variant("yes"), "EVariantError", false},
        {Variant::Null(), "EVariantError", false},
    };
    for (const BoolCase& c : bools) {
        bool got = false;
        EXPECT_EQ(Raised([&] { got = VarToBool(c.v); }), c.error) << VarDebugText(c.v);
        if (!*c.error) {
            EXPECT_EQ(got, c.value) << VarDebugText(c.v);
        }
    }

    // Date text is read day/month/year with seconds optional, and an integer is taken as the day
    // number itself. An impossible day such as 31/02 raises instead of rolling over.
    EXPECT_EQ(VarToDate(Variant("05/03/2026 07:08")), EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 0, 0));
    EXPECT_EQ(VarToDate(Variant(46086)), EncodeDate(2026, 3, 5));
    EXPECT_EQ(Raised([] { VarToDate(Variant("31/02/2026")); }), "EVariantError");
    EXPECT_EQ(Raised([] { VarToDate(Variant::Null()); }), "EVariantError");

    // Rounds to four decimals: 1.23456 becomes 12346 scaled units. kMax64 and 1e300 leave the
    // scaled range once multiplied by 10000, and both raise.
    EXPECT_EQ(VarToCurrency(Variant(1.23456)), Currency{12346});
    EXPECT_EQ(VarToCurrency(Variant("12,5")), Currency{125000});
    EXPECT_EQ(VarToCurrency(Variant(7)), Currency{70000});
    EXPECT_EQ(Raised([] { VarToCurrency(I64(kMax64)); }), "EVariantError");
    EXPECT_EQ(Raised([] { VarToCurrency(Variant(1e300)); }), "EVariantError");
}

// Int32 results that overflow are promoted to Int64 (65536*65536 = 4294967296), while Int64
// overflow raises EIntOverflow. Null propagates through every operator, Empty acts as 0 in sums
// and as empty text in joins, and division always yields a Double.
TEST_F(VariantTest, ArithmeticTable)
{
    using Fn = Variant (*)(const Variant&, const Variant&);
    // Currency products keep four decimals with halves to even: 1.5*2.5 gives Cur(37500), and
    // 0.0001*0.5 = 0.00005 is half a unit, which goes to even 0. Likewise 0.0003*0.5 is 1.5 units,
    // which gives 2. Cur(kMax64)*1 staying exact means the product is not held in 64 bits before
    // scaling back.
    struct Case {
        const char* name;
        // Div and mod truncate toward zero, so the remainder takes the dividend's sign. kMin32 div
        // -1 promotes, kMin32 mod -1 is 0, and only Int64 min div -1 raises. Operands are rounded
        // first, so a divisor of 0.4 becomes 0 and raises EZeroDivide.
        Fn op;
        Variant a, b;
        Variant expected; // ignored when error is set
        // And, or and xor are logical on Booleans (text booleans included) and bitwise on
        // integers, where true counts as -1, all bits set, so true and 6 is 6.
        const char* error;
    } cases[] = {
        {"int add", VarAdd, 1, 2, 3, ""},
        {"int32 overflow promotes", VarAdd, kMax32, 1, I64(int64_t(kMax32) + 1), ""},
        {"int32 sub promotes", VarSub, kMin32, 1, I64(int64_t(kMin32) - 1), ""},
        {"int32 mul promotes", VarMul, 65536, 65536, I64(4294967296ll), ""},
        {"int64 stays int64", VarAdd, I64(1), 2, I64(3), ""},
        {"int64 add overflow", VarAdd, I64(kMax64), 1, {}, "EIntOverflow"},
        {"int64 sub overflow", VarSub, I64(kMin64), 1, {}, "EIntOverflow"},
        {"int64 mul overflow", VarMul, I64(kMax64), 2, {}, "EIntOverflow"},
        {"int + double", VarAdd, 1, 0.5, 1.5, ""},
        {"text + int is a number", VarAdd, "1,5", 1, 2.5, ""},
        {"text + text joins", VarAdd, "a", "b", "ab", ""},
        {"text + empty joins", VarAdd, "a", Variant(), "a", ""},
        {"wide + wide joins", VarAdd, u"a", u"b", u"ab", ""},
        {"bad text", VarAdd, "abc", 1, {}, "EVariantError"},
        {"empty + empty", VarAdd, Variant(), Variant(), Variant(), ""},
        {"empty + int", VarAdd, Variant(), 5, 5, ""},
        {"null + int", VarAdd, Variant::Null(), 5, Variant::Null(), ""},
        {"int * null", VarMul, 5, Variant::Null(), Variant::Null(), ""},
        {"bool is -1", VarAdd, true, 1, 0, ""},
        {"date + days", VarAdd, Dt(1), 1, Dt(2), ""},
        {"days + date", VarAdd, 0.5, Dt(1), Dt(1.5), ""},
        {"date - days", VarSub, Dt(3), 1, Dt(2), ""},
        {"date - date", VarSub, Dt(3), Dt(1), 2.0, ""},
        {"date * 2", VarMul, Dt(3), 2, 6.0, ""},
        {"currency + int", VarAdd, Cur(15000), 1, Cur(25000), ""},
        {"currency * currency", VarMul, Cur(15000), Cur(25000), Cur(37500), ""},
        {"currency * currency halves to even", VarMul, Cur(1), Cur(5000), Cur(0), ""},
        {"currency * currency rounds", VarMul, Cur(3), Cur(5000), Cur(2), ""},
        {"currency * int", VarMul, Cur(-15000), 3, Cur(-45000), ""},
        {"currency big product", VarMul, Cur(kMax64), Cur(10000), Cur(kMax64), ""},
        {"currency overflow", VarMul, Cur(kMax64), Cur(20000), {}, "EIntOverflow"},
        {"currency + currency overflow", VarAdd, Cur(kMax64), Cur(1), {}, "EIntOverflow"},
        {"currency + double", VarAdd, Cur(10000), 0.5, 1.5, ""},
        {"divide", VarDiv, 1, 4, 0.25, ""},
        {"divide ints gives double", VarDiv, 4, 2, 2.0, ""},
        {"divide by zero", VarDiv, 1, 0, {}, "EZeroDivide"},
        {"zero by zero", VarDiv, 0.0, 0.0, {}, "EZeroDivide"},
        {"divide by empty", VarDiv, 1, Variant(), {}, "EZeroDivide"},
        {"divide by null", VarDiv, 1, Variant::Null(), Variant::Null(), ""},
        {"div truncates", VarIntDiv, -7, 2, -3, ""},
        {"mod sign of dividend", VarMod, -7, 2, -1, ""},
        {"mod negative divisor", VarMod, 7, -2, 1, ""},
        {"INT_MIN mod -1", VarMod, kMin32, -1, 0, ""},
        {"INT_MIN div -1 promotes", VarIntDiv, kMin32, -1, I64(2147483648ll), ""},
        {"INT64_MIN mod -1", VarMod, I64(kMin64), -1, I64(0), ""},
        {"INT64_MIN div -1", VarIntDiv, I64(kMin64), -1, {}, "EIntOverflow"},
        {"mod by zero", VarMod, 5, 0, {}, "EZeroDivide"},
        {"div by zero", VarIntDiv, 5, 0, {}, "EZeroDivide"},
        {"mod by rounded zero", VarMod, 5, 0.4, {}, "EZeroDivide"},
        {"mod rounds operands", VarMod, 7.5, 3, 2, ""}, // 8 mod 3
        {"mod of texts", VarMod, "7", "4", 3, ""},
        {"mod null", VarMod, Variant::Null(), 0, Variant::Null(), ""},
        {"and bools", VarAnd, true, false, false, ""},
        {"or bool and text", VarOr, false, "TRUE", true, ""},
        {"xor bools", VarXor, true, true, false, ""},
        {"and ints", VarAnd, 12, 10, 8, ""},
        {"or ints", VarOr, 12, 3, 15, ""},
        {"xor ints", VarXor, 5, 1, 4, ""},
        {"and bool int", VarAnd, true, 6, 6, ""},
        {"and null", VarAnd, Variant::Null(), true, Variant::Null(), ""},
        {"and int64", VarAnd, I64(-1), 3, I64(3), ""},
        {"and bad text", VarAnd, "x", 1, {}, "EVariantError"},
        {"array operand", VarAdd, std::vector<Variant>{1}, 1, {}, "EVariantError"},
        {"object operand", VarMod, 1, Variant::FromObject<Record>(nullptr), {}, "EVariantError"},
    };
    // Each case applies op to its two operands and compares the exception name, then the result
    // when no exception was expected.
    for (const Case& c : cases) {
        Variant got;
        EXPECT_EQ(Raised([&] { got = c.op(c.a, c.b); }), c.error) << c.name;
        if (!*c.error) {
            // Equality includes the type, so the table also checks whether a result became Int64,
            // Double, Date or Currency.
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

// Negation follows the binary rules: Int32 min promotes, while Int64 min and currency min raise.
// true (-1) negates to 1, text is parsed as a number, and Null and Empty pass through. Not is
// logical on booleans but bitwise on integers, so not 0 is -1.
TEST_F(VariantTest, UnaryOperators)
{
    struct Case {
        const char* name;
        Variant (*op)(const Variant&);
        Variant v;
        Variant expected;
        const char* error;
    } cases[] = {
        {"neg int", VarNeg, 5, -5, ""},
        {"neg INT_MIN promotes", VarNeg, kMin32, I64(2147483648ll), ""},
        {"neg INT64_MIN", VarNeg, I64(kMin64), {}, "EIntOverflow"},
        {"neg currency", VarNeg, Cur(5), Cur(-5), ""},
        {"neg currency min", VarNeg, Cur(kMin64), {}, "EIntOverflow"},
        {"neg bool", VarNeg, true, 1, ""},
        {"neg text", VarNeg, "1,5", -1.5, ""},
        {"neg date", VarNeg, Dt(1), Dt(-1), ""},
        {"neg null", VarNeg, Variant::Null(), Variant::Null(), ""},
        {"neg empty", VarNeg, Variant(), Variant(), ""},
        {"not bool", VarNot, true, false, ""},
        {"not text bool", VarNot, "false", true, ""},
        {"not int", VarNot, 0, -1, ""},
        {"not int64", VarNot, I64(0), I64(-1), ""},
        {"not null", VarNot, Variant::Null(), Variant::Null(), ""},
        {"not array", VarNot, std::vector<Variant>{}, {}, "EVariantError"},
    };
    for (const Case& c : cases) {
        Variant got;
        EXPECT_EQ(Raised([&] { got = c.op(c.v); }), c.error) << c.name;
        if (!*c.error) {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

// Unlike VarAdd, which adds numeric text, concat always joins the text forms. Null joins as empty,
// and wide joined with narrow yields a narrow String.
TEST_F(VariantTest, ConcatJoinsTextForms)
{
    EXPECT_EQ(VarConcat(Variant("a"), Variant(1)), Variant("a1"));
    EXPECT_EQ(VarConcat(Variant::Null(), Variant("x")), Variant("x"));
    EXPECT_EQ(VarConcat(Variant(true), Variant("x")), Variant("-1x"));
    EXPECT_EQ(VarConcat(Variant(1.5), Variant("")), Variant("1,5"));
    EXPECT_EQ(VarConcat(Variant(u"a"), Variant::Null()), Variant(u"a"));
    EXPECT_EQ(VarConcat(Variant(u"€"), Variant("b")), Variant("€b"));
}

// Int64 values compare exactly, and text compares byte by byte, so "B" < "a" and the UTF-8 ç sorts
// above c. Null is below everything but Null. Empty ranks above Null and acts as 0 or empty text.
// Text against a number compares as numbers, and true is -1.
TEST_F(VariantTest, CompareTable)
{
    struct Case {
        Variant a, b;
        int expected; // -1, 0, 1; 2 for an error
    } cases[] = {
        {1, 2, -1},
        {2.5, 2, 1},
        {I64(kMax64), kMax32, 1},
        {I64(kMax64), I64(kMax64 - 1), 1}, // exact, not through doubles
        {"abc", "abd", -1},
        {"B", "a", -1}, // byte order, case matters
        {"ação", "acao", 1},
        {u"b", "a", 1},
        {Variant::Null(), Variant::Null(), 0},
        {Variant::Null(), kMin32, -1},
        {Variant(""), Variant::Null(), 1},
        {Variant(), Variant::Null(), 1},
        {Variant(), 0, 0},
        {Variant(), -1, 1},
        {Variant(), "", 0},
        {Variant(), "a", -1},
        {"10", 9, 1}, // text against a number compares as numbers
        {"9", "10", 1},
        {false, true, -1},
        {true, 0, -1}, // mixed: the boolean is -1
        {Cur(15000), 1, 1},
        {Cur(10000), 1, 0},
        {Cur(1), 0.0001, 0},
        {Cur(kMax64), I64(kMax64), -1},
        {Dt(EncodeDate(2026, 3, 5)), "05/03/2026", 0},
        {Dt(1), 2, -1},
        {"abc", 1, 2},
        {std::vector<Variant>{1}, std::vector<Variant>{1}, 2},
    };
    // Each successful case is also checked with its operands swapped, so every ordering must
    // reverse exactly; error cases skip that check.
    for (const Case& c : cases) {
        int got = 0;
        std::string error = Raised([&] { got = VarCompare(c.a, c.b); });
        if (c.expected == 2) {
            EXPECT_EQ(error, "EVariantError") << VarDebugText(c.a) << " ? " << VarDebugText(c.b);
            continue;
        }
        EXPECT_EQ(error, "") << VarDebugText(c.a) << " ? " << VarDebugText(c.b);
        EXPECT_EQ(got, c.expected) << VarDebugText(c.a) << " ? " << VarDebugText(c.b);
        int reverse = 0;
        // Any exception is swallowed here, leaving reverse at 0 and failing the check unless the
        // expected result is 0.
        Raised([&] { reverse = VarCompare(c.b, c.a); });
        EXPECT_EQ(reverse, -c.expected) << VarDebugText(c.b) << " ? " << VarDebugText(c.a);
    }
}

// Each Variant holding the interface owns one reference. A copy adds one, a move hands the
// reference over, and destroying or reassigning a holder gives its reference back.
TEST(VariantRefs, InterfaceValuesHoldOneReferenceEach)
{
    Counted object;
    {
        Variant a = Variant::FromInterface(&object);
        EXPECT_EQ(object.refs, 1u);
        Variant b = a;
        std::vector<Variant> row{a, b};
        // a, b and the two copies held in row make 4; clearing row and reassigning b bring it back
        // to 1.
        EXPECT_EQ(object.refs, 4u);
        row.clear();
        b = Variant(1);
        EXPECT_EQ(object.refs, 1u);
        Variant c = std::move(a);
        // The move leaves c with a's reference and does not call AddRef or Release.
        EXPECT_EQ(object.refs, 1u);
        EXPECT_EQ(VarToInterface(c), &object);
        EXPECT_EQ(c, Variant::FromInterface(&object));
        EXPECT_THROW(VarToStr(c), EVariantError);
        EXPECT_THROW(VarAdd(c, 1), EVariantError);
    }
    // Leaving the scope destroys c, the last holder, and returns the count to zero.
    EXPECT_EQ(object.refs, 0u);
    // A null interface and Empty both read back as nullptr, while Null and numbers raise.
    EXPECT_EQ(VarToInterface(Variant::FromInterface(nullptr)), nullptr);
    EXPECT_EQ(VarToInterface(Variant()), nullptr);
    EXPECT_THROW(VarToInterface(Variant::Null()), EVariantError);
    EXPECT_THROW(VarToInterface(Variant(1)), EVariantError);
}

// ObjectAs gives null for a type that does not match and for variants that hold no object, rather
// than raising.
TEST(VariantRefs, ObjectsAndArrays)
{
    Record record{7};
    Variant v = Variant::FromObject(&record);
    EXPECT_EQ(v.ObjectAs<Record>(), &record);
    EXPECT_EQ(v.ObjectAs<Other>(), nullptr);
    EXPECT_EQ(Variant(1).ObjectAs<Record>(), nullptr);

    // Stored as a derived class, the object is found as each public base, the pointer adjusted
    // to that base; a base never passes for a derived class.
    struct Tagged {
        virtual ~Tagged() = default;
        int tag = 1;
    };
    struct Derived : Tagged, Record {
        Derived() : Record{9} {}
    } derived;
    const Variant d = Variant::FromObject(&derived);
    EXPECT_EQ(d.ObjectAs<Derived>(), &derived);
    EXPECT_EQ(d.ObjectAs<Record>(), static_cast<Record*>(&derived));
    EXPECT_EQ(d.ObjectAs<Record>()->id, 9);
    EXPECT_EQ(d.ObjectAs<Tagged>(), static_cast<Tagged*>(&derived));
    EXPECT_EQ(d.ObjectAs<Other>(), nullptr);
    // Stored as Record, the variant has no record of the Derived behind it, so asking for Derived
    // gives null.
    EXPECT_EQ(Variant::FromObject<Record>(&derived).ObjectAs<Derived>(), nullptr);
    // A null object pointer gives null for any requested type.
    EXPECT_EQ(Variant::FromObject<Derived>(nullptr).ObjectAs<Record>(), nullptr);

    Variant row(std::vector<Variant>{1, "a", Variant::Null(), std::vector<Variant>{2.5}});
    // The copy is deep: changing a nested element of copy leaves row unchanged, as the two debug
    // texts show.
    Variant copy = row;
    copy.ArrayValue()[3].ArrayValue()[0] = Variant(3.5);
    EXPECT_EQ(VarDebugText(row), "Array[Integer(1), String('a'), Null, Array[Double(2.5)]]");
    EXPECT_EQ(VarDebugText(copy), "Array[Integer(1), String('a'), Null, Array[Double(3.5)]]");
    EXPECT_FALSE(row == copy);
    EXPECT_FALSE(Variant(1) == Variant(int64_t(1))); // identity includes the type
    // A Double and a Date holding the same number are unequal too.
    EXPECT_FALSE(Variant(1.0) == Variant::FromDate(1.0));
}
