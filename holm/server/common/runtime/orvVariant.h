// The tagged value that record sets, expressions and field writers pass around, with its
// conversions, arithmetic, comparison and text form.
//
// Rules, in short (see the functions for detail):
// - Empty reads as 0, "" or false; Null refuses every conversion except VarToStr (""), and an
//   operand Null makes arithmetic and logic Null.
// - Bool is -1 / 0 as a number and "-1" / "0" as text.
// - Int32 op Int32 that leaves the 32-bit range gives Int64; leaving the 64-bit range raises
//   EIntOverflow. Integer division or remainder by zero raises EZeroDivide; INT_MIN mod -1 is 0.
// - Any failing conversion raises EVariantError.
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

namespace orv {

struct IInterface; // COM.h; include it to call one

enum class VarType : uint8_t {
    Empty,
    Null,
    Int32,
    Int64,
    Double,
    Currency,
    Bool,
    Date,
    String,     // single-byte (Windows-1252) text
    WideString, // UTF-16 text
    Interface,  // reference-counted interface (COM.h)
    Object,     // non-owning reference to a C++ object (e.g. a record set)
    Array,
};

// "Empty", "Null", "Integer", "Int64", "Double", "Currency", "Boolean", "Date", "String",
// "WideString", "Interface", "Object", "Array".
const char* VarTypeName(VarType type);

// Holds one interface reference (AddRef on copy, Release on destruction).
class VarInterface {
public:
    VarInterface() = default;
    explicit VarInterface(IInterface* p);
    VarInterface(const VarInterface& o);
    VarInterface(VarInterface&& o) noexcept;
    VarInterface& operator=(VarInterface o) noexcept;
    ~VarInterface();
    IInterface* Get() const { return p_; }

private:
    IInterface* p_ = nullptr;
};

struct VarObject {
    void* Pointer = nullptr;
    const std::type_info* Type = nullptr;
    void (*Throw)(void* pointer) = nullptr; // throws Pointer as the stored type: a handler finds its bases
};

class Variant {
public:
    using Storage = std::variant<std::monostate, int64_t, double, bool, std::string, std::u16string, VarInterface,
                                 VarObject, std::vector<Variant>>;

    Variant() = default;
    // Exactly bool: a pointer must never turn into a boolean silently.
    template <class T>
    requires std::is_same_v<T, bool> Variant(T v) : type_(VarType::Bool), data_(v) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
             !std::is_same_v<T, char32_t>) Variant(T v)
        : type_(std::is_signed_v<T> && sizeof(T) <= 4 ? VarType::Int32 : VarType::Int64), data_(static_cast<int64_t>(v))
    {
        static_assert(sizeof(T) < 8 || std::is_signed_v<T>, "unsigned 64-bit values do not fit");
    }
    Variant(double v) : type_(VarType::Double), data_(v) {}
    Variant(float v) : type_(VarType::Double), data_(static_cast<double>(v)) {}
    Variant(Currency v) : type_(VarType::Currency), data_(v.Scaled) {}
    Variant(const char* s) : type_(VarType::String), data_(std::string(s)) {}
    Variant(std::string s) : type_(VarType::String), data_(std::move(s)) {}
    Variant(std::string_view s) : type_(VarType::String), data_(std::string(s)) {}
    Variant(const char16_t* s) : type_(VarType::WideString), data_(std::u16string(s)) {}
    Variant(std::u16string s) : type_(VarType::WideString), data_(std::move(s)) {}
    Variant(std::u16string_view s) : type_(VarType::WideString), data_(std::u16string(s)) {}
    Variant(const void*) = delete;
    Variant(std::vector<Variant> items) : type_(VarType::Array), data_(std::move(items)) {}

    static Variant Null();
    static Variant FromDate(DateTime value);
    static Variant FromInterface(IInterface* p); // AddRefs; nullptr gives an interface value holding nothing
    // Remembers T exactly; ObjectAs finds it as T or as any public base of T (a client record
    // set is a record set).
    template <class T> static Variant FromObject(T* object)
    {
        Variant v;
        v.type_ = VarType::Object;
        v.data_ = VarObject{static_cast<void*>(object), &typeid(T), [](void* p) { throw static_cast<T*>(p); }};
        return v;
    }

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }

    // The stored value; the accessor must match Type() (else EVariantError).
    int64_t IntValue() const;   // Int32, Int64
    double DoubleValue() const; // Double, Date
    Currency CurrencyValue() const;
    bool BoolValue() const;
    const std::string& StringValue() const;
    const std::u16string& WideValue() const;
    IInterface* InterfaceValue() const;
    const std::vector<Variant>& ArrayValue() const;
    std::vector<Variant>& ArrayValue();
    // The object when it was stored as a T* or as a pointer to a class publicly derived from T,
    // else nullptr.
    template <class T> T* ObjectAs() const
    {
        if (type_ != VarType::Object)
            return nullptr;
        const VarObject& o = std::get<VarObject>(data_);
        if (o.Type && *o.Type == typeid(T))
            return static_cast<T*>(o.Pointer);
        if (!o.Throw || !o.Pointer)
            return nullptr;
        // The language's own conversion finds the base (and adjusts the pointer to it).
        try {
            o.Throw(o.Pointer);
        } catch (T* base) {
            return base;
        } catch (...) {
        }
        return nullptr;
    }

    // Same type and same stored value (arrays element by element; interfaces and objects by
    // identity). Not the language's "=": see VarCompare for that.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    VarType type_ = VarType::Empty;
    Storage data_;
};

// Readable form for tests and logs: "Int32(5)", "String('a')", "Null".
std::string VarDebugText(const Variant& v);
// gtest printer.
void PrintTo(const Variant& v, std::ostream* os);

inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmptyOrNull(const Variant& v) { return v.IsEmpty() || v.IsNull(); }
bool VarIsStr(const Variant& v); // String, WideString

// Text form with DefaultFormatSettings: Empty and Null "", Bool "-1"/"0", Double FloatToStr,
// Currency CurrToStr, Date DateTimeToStr, WideString as Windows-1252.
std::string VarToStr(const Variant& v);
std::u16string VarToWideStr(const Variant& v);
// Numbers: Empty 0, Bool -1/0; doubles, dates and currency rounded (halves to even) and range
// checked; texts by StrToInt, else by StrToFloat and rounded.
int32_t VarToInt(const Variant& v);
int64_t VarToInt64(const Variant& v);
// Texts by StrToFloat with the module's decimal separator.
double VarToFloat(const Variant& v);
Currency VarToCurrency(const Variant& v);
// Numbers: non-zero is true; texts "true"/"false" in any case or a number.
bool VarToBool(const Variant& v);
// Numbers as days; texts by StrToDateTime.
DateTime VarToDate(const Variant& v);
// Interface values (nullptr when it holds none); Empty gives nullptr; anything else raises.
IInterface* VarToInterface(const Variant& v);

// Arithmetic. Result type: Double if either side is Double or text, Date for Date +/- number,
// Currency when either side is Currency (Currency op Double is Double), integers otherwise.
// Two texts with VarAdd are joined.
Variant VarAdd(const Variant& a, const Variant& b);
Variant VarSub(const Variant& a, const Variant& b);
Variant VarMul(const Variant& a, const Variant& b);
// Real division (Double); a zero divisor raises EZeroDivide.
Variant VarDiv(const Variant& a, const Variant& b);
// Integer division and remainder on the operands as integers (rounded).
Variant VarIntDiv(const Variant& a, const Variant& b);
Variant VarMod(const Variant& a, const Variant& b);
Variant VarNeg(const Variant& v);
// Logical for two booleans (texts "true"/"false" count as booleans), bitwise for integers.
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& v);
// Text join of both sides' VarToStr (Null joins as "").
Variant VarConcat(const Variant& a, const Variant& b);

// <0, 0, >0. Null equals Null and sorts before everything else; Empty is 0 or "" against the
// other side. Two booleans: false < true; a boolean against a number is -1 / 0. Numbers and dates
// compare by value (integers and currency exactly), texts byte-wise, a text against a number as
// numbers and against a date as a date (the text converted). Arrays, interfaces and objects raise.
int VarCompare(const Variant& a, const Variant& b);

} // namespace orv
