/*
 * Variant values: a VarType tag paired with typed storage, plus checked accessors, conversions and
 * operators. Accessors test the stored alternative and raise EVariantError on a mismatch; Int32,
 * Int64 and Currency all read an int64_t and Date a double, so the tag decides how storage is
 * read. Conversions switch on the tag, and the operators reuse them in a fixed order: non-scalars
 * raise, Null propagates, then string concatenation, doubles and dates, currency, and last
 * integers, which stay Int32 when they fit and no operand was Int64. Overflow raises EIntOverflow,
 * division by zero EZeroDivide.
 */
#include "holm/server/common/runtime/orvVariant.h"

#include "holm/server/common/runtime/COM.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace orv {

// ---------------------------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------------------------

VarInterface::VarInterface(IInterface* p) : p_(p)
{
    // Holds one reference: this constructor adds it and the destructor drops it. Copies go through
    // this constructor and add another; the move constructor takes the pointer and leaves the
    // source null, so the count is untouched. Assignment takes its argument by value and swaps, so
    // the previous pointer is released when the parameter is destroyed and self-assignment needs
    // no check.
    if (p_)
        p_->AddRef();
}
VarInterface::VarInterface(const VarInterface& o) : VarInterface(o.p_) {}
VarInterface::VarInterface(VarInterface&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
VarInterface& VarInterface::operator=(VarInterface o) noexcept
{
    std::swap(p_, o.p_);
    return *this;
}
VarInterface::~VarInterface()
{
    if (p_)
        p_->Release();
}

// Interfaces compare by pointer identity, objects by pointer and type; these supply the
// per-alternative equality that the storage comparison in operator== below relies on.
static bool operator==(const VarInterface& a, const VarInterface& b) { return a.Get() == b.Get(); }
static bool operator==(const VarObject& a, const VarObject& b) { return a.Pointer == b.Pointer && a.Type == b.Type; }

const char* VarTypeName(VarType type)
{
    // Int32 is named "Integer" and Bool "Boolean" in messages; a value outside the enum gives
    // "Unknown".
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Int32: return "Integer";
    case VarType::Int64: return "Int64";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Bool: return "Boolean";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    case VarType::WideString: return "WideString";
    case VarType::Interface: return "Interface";
    case VarType::Object: return "Object";
    case VarType::Array: return "Array";
    }
    return "Unknown";
}

namespace {

[[noreturn]] void RaiseCast(VarType from, VarType to)
{
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(from) + ") into type (" +
                        VarTypeName(to) + ")");
}

[[noreturn]] void RaiseRange(VarType from, VarType to)
{
    throw EVariantError(std::string("Arithmetic overflow converting variant of type (") + VarTypeName(from) +
                        ") into type (" + VarTypeName(to) + ")");
}

[[noreturn]] void RaiseInvalidOp(const char* op, const Variant& a, const Variant* b = nullptr)
{
    // A unary message puts the operator right before the type, the "not " text carrying its own
    // space; a binary one reads like "Array + Int32".
    std::string text = std::string("Invalid variant operation: ") + (b ? "" : op) + VarTypeName(a.Type());
    if (b)
        text += std::string(" ") + op + " " + VarTypeName(b->Type());
    throw EVariantError(text);
}

[[noreturn]] void RaiseOverflow() { throw EIntOverflow("Integer overflow"); }

} // namespace

Variant Variant::Null()
{
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

Variant Variant::FromDate(DateTime value)
{
    // The value goes into the double storage and only the tag changes, so DoubleValue and the
    // Double conversions read dates unchanged.
    Variant v(value);
    v.type_ = VarType::Date;
    return v;
}

Variant Variant::FromInterface(IInterface* p)
{
    Variant v;
    v.type_ = VarType::Interface;
    v.data_ = VarInterface(p);
    return v;
}

namespace {
template <class T> const T& Stored(const Variant& v, const Variant::Storage& data, VarType wanted)
{
    // Only the active storage alternative is checked, not the tag, so DoubleValue also serves
    // Date; the error names the variant's tag and the wanted type.
    if (const T* p = std::get_if<T>(&data))
        return *p;
    RaiseCast(v.Type(), wanted);
}
} // namespace

int64_t Variant::IntValue() const
{
    // Both integer tags are read from the int64_t storage, so Int32 values come back widened.
    if (type_ != VarType::Int32 && type_ != VarType::Int64) // Currency shares the storage
        RaiseCast(type_, VarType::Int64);
    return std::get<int64_t>(data_);
}
double Variant::DoubleValue() const { return Stored<double>(*this, data_, VarType::Double); }
Currency Variant::CurrencyValue() const
{
    if (type_ != VarType::Currency)
        RaiseCast(type_, VarType::Currency);
    return Currency{std::get<int64_t>(data_)};
}
bool Variant::BoolValue() const { return Stored<bool>(*this, data_, VarType::Bool); }
const std::string& Variant::StringValue() const { return Stored<std::string>(*this, data_, VarType::String); }
const std::u16string& Variant::WideValue() const { return Stored<std::u16string>(*this, data_, VarType::WideString); }
IInterface* Variant::InterfaceValue() const { return Stored<VarInterface>(*this, data_, VarType::Interface).Get(); }
const std::vector<Variant>& Variant::ArrayValue() const
{
    return Stored<std::vector<Variant>>(*this, data_, VarType::Array);
}
std::vector<Variant>& Variant::ArrayValue()
{
    // Reuses the const lookup and casts the const back off, as the array belongs to this non-const
    // variant.
    return const_cast<std::vector<Variant>&>(Stored<std::vector<Variant>>(*this, data_, VarType::Array));
}

// Tag and storage must both match, so Int32 5 and Int64 5 differ, as do a Double and a Date
// holding the same number.
bool operator==(const Variant& a, const Variant& b) { return a.type_ == b.type_ && a.data_ == b.data_; }

bool VarIsStr(const Variant& v) { return v.Type() == VarType::String || v.Type() == VarType::WideString; }

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

namespace {

bool IsIntegerType(VarType t) { return t == VarType::Int32 || t == VarType::Int64; }

std::string AnsiText(const Variant& v)
{
    // Only for string variants; a WideString turns every character without a Windows-1252 byte
    // into '?'.
    return v.Type() == VarType::String ? v.StringValue() : WideToAnsi(v.WideValue());
}

// Round half to even and range-check into [min, max].
int64_t RoundChecked(double d, VarType from, VarType to, int64_t min, int64_t max)
{
    // nearbyint follows the current rounding mode, to nearest with ties to even by default, so 2.5
    // gives 2 and 3.5 gives 4. The negated test also rejects NaN, which fails every comparison.
    double r = std::nearbyint(d);
    // The limits as doubles: max + 1 is a power of two, so "r < max + 1" is exact.
    if (!(r >= double(min) && r < double(max) + 1.0))
        RaiseRange(from, to);
    return static_cast<int64_t>(r);
}

int64_t CurrencyRounded(int64_t scaled)
{
    // Division truncates toward zero and the remainder keeps the dividend's sign, so a half tie
    // moves away from zero only when the quotient is odd: 2.5 units give 2, 3.5 give 4, -3.5 give
    // -4.
    int64_t q = scaled / Currency::Scale, r = scaled % Currency::Scale;
    if (r > Currency::Scale / 2 || (r == Currency::Scale / 2 && (q & 1)))
        ++q;
    else if (r < -Currency::Scale / 2 || (r == -Currency::Scale / 2 && (q & 1)))
        --q;
    return q;
}

int64_t ToInteger(const Variant& v, VarType to, int64_t min, int64_t max)
{
    int64_t r;
    // True converts to -1. Double and Date return straight from RoundChecked, which has already
    // range-checked; the other branches reach the shared check below. Null has no case and raises.
    switch (v.Type()) {
    case VarType::Empty: return 0;
    case VarType::Int32:
    case VarType::Int64: r = v.IntValue(); break;
    case VarType::Bool: return v.BoolValue() ? -1 : 0;
    case VarType::Double:
    case VarType::Date: return RoundChecked(v.DoubleValue(), v.Type(), to, min, max);
    case VarType::Currency: r = CurrencyRounded(v.CurrencyValue().Scaled); break;
    case VarType::String:
    case VarType::WideString: {
        std::string text = AnsiText(v);
        double d;
        // The integer parse is tried first, so "3000000000" parses but fails the Int32 range
        // below, while "2.5" parses only as a float and rounds to 2.
        if (TryStrToInt64(text, r))
            break;
        if (TryStrToFloat(text, d))
            return RoundChecked(d, v.Type(), to, min, max);
        RaiseCast(v.Type(), to);
    }
    default: RaiseCast(v.Type(), to);
    }
    if (r < min || r > max)
        RaiseRange(v.Type(), to);
    return r;
}

} // namespace

std::string VarToStr(const Variant& v)
{
    // Empty and Null both give ""; numbers and dates use the formatting overloads without
    // settings, unlike VarDebugText. Interface, Object and Array raise.
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return "";
    case VarType::Int32:
    case VarType::Int64: return IntToStr(v.IntValue());
    case VarType::Double: return FloatToStr(v.DoubleValue());
    case VarType::Currency: return CurrToStr(v.CurrencyValue());
    case VarType::Bool: return BoolToStr(v.BoolValue());
    case VarType::Date: return DateTimeToStr(v.DoubleValue());
    case VarType::String: return v.StringValue();
    case VarType::WideString: return WideToAnsi(v.WideValue());
    default: RaiseCast(v.Type(), VarType::String);
    }
}

std::u16string VarToWideStr(const Variant& v)
{
    // A WideString is returned unchanged; anything else goes through VarToStr and is widened, so
    // it carries only Windows-1252 characters.
    return v.Type() == VarType::WideString ? v.WideValue() : AnsiToWide(VarToStr(v));
}

int32_t VarToInt(const Variant& v)
{
    return static_cast<int32_t>(
        ToInteger(v, VarType::Int32, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t VarToInt64(const Variant& v)
{
    return ToInteger(v, VarType::Int64, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double VarToFloat(const Variant& v)
{
    // Null has no case and raises; True gives -1.0.
    switch (v.Type()) {
    case VarType::Empty: return 0;
    case VarType::Int32:
    case VarType::Int64: return static_cast<double>(v.IntValue());
    case VarType::Bool: return v.BoolValue() ? -1 : 0;
    case VarType::Double:
    case VarType::Date: return v.DoubleValue();
    case VarType::Currency: return CurrencyToDouble(v.CurrencyValue());
    case VarType::String:
    case VarType::WideString: {
        double d;
        if (TryStrToFloat(AnsiText(v), d))
            return d;
        RaiseCast(v.Type(), VarType::Double);
    }
    default: RaiseCast(v.Type(), VarType::Double);
    }
}

Currency VarToCurrency(const Variant& v)
{
    // Integer-like values are scaled exactly with an overflow check; Double, Date and strings go
    // through a double and round half to even at the smallest currency unit, and Null raises
    // inside VarToFloat.
    switch (v.Type()) {
    case VarType::Currency: return v.CurrencyValue();
    case VarType::Empty:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Bool: {
        int64_t scaled;
        if (__builtin_mul_overflow(VarToInt64(v), Currency::Scale, &scaled))
            RaiseRange(v.Type(), VarType::Currency);
        return Currency{scaled};
    }
    default: {
        double d = VarToFloat(v);
        return Currency{RoundChecked(d * Currency::Scale, v.Type(), VarType::Currency,
                                     std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())};
    }
    }
}

namespace {
// "true" / "false" in any case.
bool BoolText(const Variant& v, bool& value)
{
    if (!VarIsStr(v))
        return false;
    // Blanks at the ends are trimmed and case is ignored, so " TRUE " counts; any other text, or a
    // non-string, reports no match.
    std::string text = Trim(AnsiText(v));
    if (SameText(text, "true"))
        value = true;
    else if (SameText(text, "false"))
        value = false;
    else
        return false;
    return true;
}
} // namespace

bool VarToBool(const Variant& v)
{
    switch (v.Type()) {
    case VarType::Empty: return false;
    case VarType::Bool: return v.BoolValue();
    case VarType::Int32:
    case VarType::Int64: return v.IntValue() != 0;
    case VarType::Double:
    case VarType::Date: return v.DoubleValue() != 0;
    case VarType::Currency: return v.CurrencyValue().Scaled != 0;
    case VarType::String:
    case VarType::WideString: {
        bool b;
        double d;
        // The texts "true"/"false" are tried first, then any number, so "0" is false and "abc"
        // raises.
        if (BoolText(v, b))
            return b;
        if (TryStrToFloat(AnsiText(v), d))
            return d != 0;
        RaiseCast(v.Type(), VarType::Bool);
    }
    default: RaiseCast(v.Type(), VarType::Bool);
    }
}

DateTime VarToDate(const Variant& v)
{
    // Strings are parsed with the default format settings; numeric types are taken as a day count
    // through VarToFloat. Null raises.
    if (VarIsStr(v)) {
        DateTime d;
        if (TryStrToDateTime(AnsiText(v), d, DefaultFormatSettings()))
            return d;
        RaiseCast(v.Type(), VarType::Date);
    }
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Bool:
    case VarType::Double:
    case VarType::Date:
    case VarType::Currency: return VarToFloat(v);
    default: RaiseCast(v.Type(), VarType::Date);
    }
}

IInterface* VarToInterface(const Variant& v)
{
    // Empty gives a null pointer, but Null raises like every other non-interface type.
    if (v.Type() == VarType::Empty)
        return nullptr;
    if (v.Type() != VarType::Interface)
        RaiseCast(v.Type(), VarType::Interface);
    return v.InterfaceValue();
}

std::string VarDebugText(const Variant& v)
{
    // Invariant settings, built once, keep the output independent of the process-wide ones; arrays
    // recurse, giving for example "Array[Integer(1), String('a')]".
    static const FormatSettings invariant = FormatSettings::Invariant();
    std::string name = VarTypeName(v.Type());
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return name;
    case VarType::Int32:
    case VarType::Int64: return name + "(" + IntToStr(v.IntValue()) + ")";
    case VarType::Bool: return name + (v.BoolValue() ? "(true)" : "(false)");
    case VarType::Double:
    case VarType::Date: return name + "(" + FloatToStr(v.DoubleValue(), invariant) + ")";
    case VarType::Currency: return name + "(" + CurrToStr(v.CurrencyValue(), invariant) + ")";
    case VarType::String:
    case VarType::WideString: return name + "('" + AnsiText(v) + "')";
    case VarType::Array: {
        std::string r = name + "[";
        for (size_t i = 0; i < v.ArrayValue().size(); ++i)
            r += (i ? ", " : "") + VarDebugText(v.ArrayValue()[i]);
        return r + "]";
    }
    default: return name;
    }
}

void PrintTo(const Variant& v, std::ostream* os) { *os << VarDebugText(v); }

// ---------------------------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------------------------

namespace {

enum class Op { Add, Sub, Mul };

const char* OpText(Op op) { return op == Op::Add ? "+" : op == Op::Sub ? "-" : "*"; }

bool IsScalar(const Variant& v)
{
    switch (v.Type()) {
    case VarType::Interface:
    case VarType::Object:
    case VarType::Array: return false;
    default: return true;
    }
}

// An integer result: Int32 when it fits and no side was Int64, else Int64.
Variant IntResult(int64_t r, bool wide)
{
    // Two Int32 operands whose sum is 2147483648 therefore give an Int64.
    if (!wide && r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(r));
    return Variant(r);
}

int64_t Checked(Op op, int64_t a, int64_t b)
{
    int64_t r;
    bool overflow = op == Op::Add   ? __builtin_add_overflow(a, b, &r)
                    : op == Op::Sub ? __builtin_sub_overflow(a, b, &r)
                                    : __builtin_mul_overflow(a, b, &r);
    if (overflow)
        RaiseOverflow();
    return r;
}

// Negates in unsigned arithmetic, so INT64_MIN yields 2^63 without signed overflow.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0ull - uint64_t(v) : uint64_t(v); }

// a * b / 10000 exactly, rounded half to even (currency times currency).
int64_t MulScaled(int64_t a, int64_t b)
{
    bool negative = (a < 0) != (b < 0);
    uint64_t x = Magnitude(a), y = Magnitude(b);
    // The 128-bit product is assembled from 32-bit halves: mid collects the carries out of the low
    // half, and hi takes the high partial products plus the carry out of mid.
    uint64_t x0 = x & 0xFFFFFFFF, x1 = x >> 32, y0 = y & 0xFFFFFFFF, y1 = y >> 32;
    uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    uint64_t lo = (p00 & 0xFFFFFFFF) | (mid << 32);
    uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    uint32_t limbs[4] = {uint32_t(hi >> 32), uint32_t(hi), uint32_t(lo >> 32), uint32_t(lo)};
    uint64_t quotient[4], rest = 0;
    // Long division by the scale, one 32-bit limb at a time from the top; with the scale below
    // 2^32 the remainder keeps (rest << 32) | limb within 64 bits and each partial quotient below
    // 2^32. A nonzero top pair means the quotient exceeds 64 bits.
    for (int i = 0; i < 4; ++i) {
        uint64_t current = (rest << 32) | limbs[i];
        quotient[i] = current / Currency::Scale;
        rest = current % Currency::Scale;
    }
    if (quotient[0] || quotient[1])
        RaiseOverflow();
    uint64_t q = (quotient[2] << 32) | quotient[3];
    // Ties round to even, and the negative limit allows a magnitude of 2^63. With the noted 10000,
    // 1.5 × 2 is 15000 × 20000 = 300000000, giving 30000, that is 3.
    if (rest > Currency::Scale / 2 || (rest == Currency::Scale / 2 && (q & 1)))
        ++q;
    if (q > (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1))
        RaiseOverflow();
    return negative ? int64_t(0ull - q) : int64_t(q);
}

Variant Arith(Op op, const Variant& a, const Variant& b)
{
    // Non-scalars raise before Null is considered, so Array + Null raises rather than giving Null.
    if (!IsScalar(a) || !IsScalar(b))
        RaiseInvalidOp(OpText(op), a, &b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (a.IsEmpty() && b.IsEmpty())
        return Variant();
    VarType ta = a.Type(), tb = b.Type();
    // Concatenation needs every side to be a string or Empty; a string with a number takes the
    // double route instead, so "5" + 1 is Double 6 and "x" + 1 raises.
    if (op == Op::Add && (VarIsStr(a) || VarIsStr(b)) && (VarIsStr(a) || a.IsEmpty()) && (VarIsStr(b) || b.IsEmpty()))
        return VarConcat(a, b);
    bool anyDouble = ta == VarType::Double || tb == VarType::Double || VarIsStr(a) || VarIsStr(b);
    bool anyDate = ta == VarType::Date || tb == VarType::Date;
    bool anyCurrency = ta == VarType::Currency || tb == VarType::Currency;
    // Date - Date is a Double, while Date - 1 and 1 + Date stay Date; 1 - Date becomes a Double
    // because the right side is the date.
    if (anyDouble || anyDate) {
        double x = VarToFloat(a), y = VarToFloat(b);
        double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        // A date moved by a number stays a date; date - date is a count of days.
        bool date = anyDate && (op == Op::Add || (op == Op::Sub && tb != VarType::Date));
        return date ? Variant::FromDate(r) : Variant(r);
    }
    if (anyCurrency) {
        // Currency × Currency divides the scaled product back by the scale; Currency × another
        // type multiplies the scaled value by that side's Int64, so True as a factor means -1 and
        // 2.5 rounds to 2.
        if (op == Op::Mul) {
            if (ta == VarType::Currency && tb == VarType::Currency)
                return Variant(Currency{MulScaled(a.CurrencyValue().Scaled, b.CurrencyValue().Scaled)});
            int64_t scaled = ta == VarType::Currency ? a.CurrencyValue().Scaled : b.CurrencyValue().Scaled;
            int64_t factor = ta == VarType::Currency ? VarToInt64(b) : VarToInt64(a);
            return Variant(Currency{Checked(op, scaled, factor)});
        }
        // For + and -, a non-currency side is scaled up with an overflow check before the checked
        // operation.
        auto scaledOf = [](const Variant& v) {
            return v.Type() == VarType::Currency ? v.CurrencyValue().Scaled
                                                 : Checked(Op::Mul, VarToInt64(v), Currency::Scale);
        };
        return Variant(Currency{Checked(op, scaledOf(a), scaledOf(b))});
    }
    // Bool and Empty also end here as -1 and 0, so True + True is Int32 -2.
    bool wide = ta == VarType::Int64 || tb == VarType::Int64;
    return IntResult(Checked(op, VarToInt64(a), VarToInt64(b)), wide);
}

} // namespace

Variant VarAdd(const Variant& a, const Variant& b) { return Arith(Op::Add, a, b); }
Variant VarSub(const Variant& a, const Variant& b) { return Arith(Op::Sub, a, b); }
Variant VarMul(const Variant& a, const Variant& b) { return Arith(Op::Mul, a, b); }

Variant VarDiv(const Variant& a, const Variant& b)
{
    if (!IsScalar(a) || !IsScalar(b))
        RaiseInvalidOp("/", a, &b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // The quotient is always Double, even for two integers, and a zero divisor, Empty included,
    // raises instead of giving infinity.
    double divisor = VarToFloat(b);
    if (divisor == 0)
        throw EZeroDivide("Floating point division by zero");
    return Variant(VarToFloat(a) / divisor);
}

namespace {
// Integer division and remainder; wide when either side is Int64.
Variant IntegerDivide(const Variant& a, const Variant& b, bool remainder)
{
    if (!IsScalar(a) || !IsScalar(b))
        RaiseInvalidOp(remainder ? "mod" : "div", a, &b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Both sides become Int64 first, so doubles and currency round half to even before dividing;
    // the quotient truncates toward zero and the remainder keeps the dividend's sign.
    int64_t x = VarToInt64(a), y = VarToInt64(b);
    if (y == 0)
        throw EZeroDivide("Division by zero");
    // Int32 -2147483648 div -1 gives Int64 2147483648, since IntResult widens what does not fit,
    // while INT64_MIN div -1 raises EIntOverflow.
    bool wide = a.Type() == VarType::Int64 || b.Type() == VarType::Int64;
    if (y == -1) // the one case where the hardware traps: INT64_MIN / -1
        return remainder ? IntResult(0, wide) : IntResult(Checked(Op::Sub, 0, x), wide);
    return IntResult(remainder ? x % y : x / y, wide);
}
} // namespace

Variant VarIntDiv(const Variant& a, const Variant& b) { return IntegerDivide(a, b, false); }
Variant VarMod(const Variant& a, const Variant& b) { return IntegerDivide(a, b, true); }

Variant VarNeg(const Variant& v)
{
    // Negation is a checked 0 - x, so Int32 -2147483648 becomes Int64 2147483648. True (-1)
    // negates to Int32 1, strings become negated Doubles, and Empty and Null pass through.
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return v;
    case VarType::Int32:
    case VarType::Int64: return IntResult(Checked(Op::Sub, 0, v.IntValue()), v.Type() == VarType::Int64);
    case VarType::Bool: return Variant(v.BoolValue() ? 1 : 0);
    case VarType::Double: return Variant(-v.DoubleValue());
    case VarType::Date: return Variant::FromDate(-v.DoubleValue());
    case VarType::Currency: return Variant(Currency{Checked(Op::Sub, 0, v.CurrencyValue().Scaled)});
    case VarType::String:
    case VarType::WideString: return Variant(-VarToFloat(v));
    default: RaiseInvalidOp("-", v);
    }
}

namespace {

enum class Logic { And, Or, Xor };

// Booleans, or texts "true"/"false": the logical value.
bool AsLogical(const Variant& v, bool& value)
{
    if (v.Type() == VarType::Bool) {
        value = v.BoolValue();
        return true;
    }
    return BoolText(v, value);
}

Variant Logical(Logic op, const Variant& a, const Variant& b)
{
    const char* text = op == Logic::And ? "and" : op == Logic::Or ? "or" : "xor";
    if (!IsScalar(a) || !IsScalar(b))
        RaiseInvalidOp(text, a, &b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    bool x, y;
    // Two logical sides give a Boolean; otherwise both become integers, logical ones as -1 (all
    // bits set) or 0, so True and 6 gives Int32 6.
    if (AsLogical(a, x) && AsLogical(b, y))
        return Variant(op == Logic::And ? (x && y) : op == Logic::Or ? (x || y) : (x != y));
    auto integer = [](const Variant& v) {
        bool l;
        return AsLogical(v, l) ? (l ? -1 : 0) : VarToInt64(v);
    };
    int64_t i = integer(a), j = integer(b);
    bool wide = a.Type() == VarType::Int64 || b.Type() == VarType::Int64;
    return IntResult(op == Logic::And ? (i & j) : op == Logic::Or ? (i | j) : (i ^ j), wide);
}

} // namespace

Variant VarAnd(const Variant& a, const Variant& b) { return Logical(Logic::And, a, b); }
Variant VarOr(const Variant& a, const Variant& b) { return Logical(Logic::Or, a, b); }
Variant VarXor(const Variant& a, const Variant& b) { return Logical(Logic::Xor, a, b); }

Variant VarNot(const Variant& v)
{
    if (!IsScalar(v))
        RaiseInvalidOp("not ", v);
    if (v.IsNull())
        return v;
    bool b;
    if (AsLogical(v, b))
        return Variant(!b);
    // Non-logical values take the bitwise complement: ~5 is -6, and Empty, read as 0, gives -1.
    return IntResult(~VarToInt64(v), v.Type() == VarType::Int64);
}

Variant VarConcat(const Variant& a, const Variant& b)
{
    // The result stays wide only when one side is a WideString and the other is wide, Empty or
    // Null; String with WideString goes through ANSI, turning characters without a Windows-1252
    // byte into '?'.
    if (a.Type() == VarType::WideString && (b.Type() == VarType::WideString || VarIsEmptyOrNull(b)))
        return Variant(a.WideValue() + VarToWideStr(b));
    if (b.Type() == VarType::WideString && VarIsEmptyOrNull(a))
        return Variant(b.WideValue());
    return Variant(VarToStr(a) + VarToStr(b));
}

// ---------------------------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------------------------

namespace {
// Reduces any sign to -1, 0 or 1, including CompareStr's raw byte differences.
template <class T> int Order(T a, T b) { return a < b ? -1 : b < a ? 1 : 0; }
} // namespace

int VarCompare(const Variant& a, const Variant& b)
{
    if (!IsScalar(a) || !IsScalar(b))
        RaiseInvalidOp("compare", a, &b);
    // Null sorts before every other value and equals Null: a Null left side gives Order(false,
    // true) = -1.
    if (a.IsNull() || b.IsNull())
        return Order(!a.IsNull(), !b.IsNull());
    VarType ta = a.Type(), tb = b.Type();
    if (ta == VarType::Empty && tb == VarType::Empty)
        return 0;
    // Strings and Empty, read as "", compare byte-wise and case-sensitively.
    if ((VarIsStr(a) || ta == VarType::Empty) && (VarIsStr(b) || tb == VarType::Empty))
        return Order(CompareStr(VarToStr(a), VarToStr(b)), 0);
    if (ta == VarType::Bool && tb == VarType::Bool)
        return Order(a.BoolValue(), b.BoolValue());
    // A date against a string parses the string as a date with the default settings.
    if ((ta == VarType::Date && VarIsStr(b)) || (tb == VarType::Date && VarIsStr(a)))
        return Order(VarToDate(a), VarToDate(b));
    auto integral = [](VarType t) { return IsIntegerType(t) || t == VarType::Bool || t == VarType::Empty; };
    // Bool joins the integers as -1, so True sorts below Int32 0.
    if (integral(ta) && integral(tb))
        return Order(VarToInt64(a), VarToInt64(b));
    auto scaled = [](const Variant& v, int64_t& out) {
        if (v.Type() == VarType::Currency) {
            out = v.CurrencyValue().Scaled;
            return true;
        }
        return !__builtin_mul_overflow(VarToInt64(v), Currency::Scale, &out);
    };
    int64_t x, y;
    // Currency against an integer compares exact scaled values when the scaling fits; an
    // overflowing integer falls through to the double comparison, as do all remaining pairs, and a
    // string against a number raises there when the string is not numeric.
    if ((integral(ta) || ta == VarType::Currency) && (integral(tb) || tb == VarType::Currency) && scaled(a, x) &&
        scaled(b, y))
        return Order(x, y);
    return Order(VarToFloat(a), VarToFloat(b));
}

} // namespace orv
