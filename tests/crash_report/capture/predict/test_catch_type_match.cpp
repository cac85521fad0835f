// Catch clauses against thrown types, each row checked against what the compiler's own catch does
// with the same pair: a real throw of the thrown type under a handler for the clause's type.
#include "crash_report/capture/CatchTypeMatch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <typeinfo>

using scryer::CatchClauseTakes;

namespace {

// Class shapes for the base-conversion rows: public, private, ambiguous and virtual bases.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
struct Other {};
struct PrivateBase {};
struct FromPrivate : private PrivateBase {};
struct Left : Base {};
struct Right : Base {};
struct Ambiguous : Left, Right {}; // two Base subobjects
struct VLeft : virtual Base {};
struct VRight : virtual Base {};
struct Diamond : VLeft, VRight {}; // one shared Base
// Member supplies a data-member pointer type, and the two functions supply plain and noexcept
// function pointers for the function rows.
struct Member {
    int field;
};
void PlainFunction() {}
void NoexceptFunction() noexcept {}

// What a real catch clause of type C does with a thrown T.
template <class C, class T> bool CompilerCatches(T value)
{
    // The inner handler catches by C exactly as a clause would; any throw that C does not take
    // reaches the outer catch-all, so a mismatch returns false instead of escaping the test.
    try {
        try {
            throw value;
        } catch (C) {
            return true;
        }
    } catch (...) {
    }
    return false;
}

// clause and thrown refer to type_info records, which live for the whole program; compiler is
// filled in when the row is built, by a real throw.
struct Row {
    const char* name;
    const std::type_info& clause;
    const std::type_info& thrown;
    bool expected;
    bool compiler;
};

// T() is the default thrown value: a null pointer for pointer types, nullptr for std::nullptr_t,
// zero for int, and a default-constructed object for class types.
template <class C, class T> Row Case(const char* name, bool expected, T value = T())
{
    return {name, typeid(C), typeid(T), expected, CompilerCatches<C, T>(value)};
}

TEST(CatchTypeMatch, AgreesWithTheCompilersCatchOnEveryPair)
{
    // Static objects give the pointer rows live objects to point at; converting a Diamond* to
    // Base* needs the object itself to find its virtual base.
    static Derived derived;
    static Diamond diamond;
    static Ambiguous ambiguous;
    static int value;
    static int* pointer = &value;
    // Each row is Case<clause type, thrown type>(name, expected, optional thrown value).
    const Row rows[] = {
        Case<Derived&, Derived>("same class", true),
        Case<Base&, Derived>("public base", true),
        Case<Other&, Derived>("unrelated class", false),
        Case<Derived&, Base>("derived clause for a base object", false),
        Case<PrivateBase&, FromPrivate>("private base", false),
        Case<Base&, Ambiguous>("ambiguous base", false),
        Case<Left&, Ambiguous>("one side of it", true),
        Case<Base&, Diamond>("virtual base met twice", true),
        Case<VRight&, Diamond>("virtual path", true),
        Case<int, int>("fundamental", true),
        Case<long, int>("no arithmetic conversion", false),
        Case<Base*, Derived*>("pointer to base", true, &derived),
        Case<const Base*, Derived*>("pointer to const base", true, &derived),
        Case<Base*, const Derived*>("dropping const", false, &derived),
        Case<void*, Derived*>("void pointer", true, &derived),
        Case<const void*, int*>("const void pointer", true, &value),
        Case<void*, const int*>("void pointer dropping const", false, &value),
        Case<Base*, Ambiguous*>("pointer to ambiguous base", false, &ambiguous),
        Case<Base*, Diamond*>("pointer to virtual base", true, &diamond),
        Case<Base**, Derived**>("no base conversion below the first level", false, nullptr),
        Case<const int* const*, int**>("const added at every level", true, &pointer),
        Case<const int**, int**>("const added below a non-const level", false, &pointer),
        Case<int*, std::nullptr_t>("nullptr to object pointer", true),
        Case<int Member::*, std::nullptr_t>("nullptr to member pointer", true),
        Case<Base*, std::nullptr_t>("nullptr to class pointer", true),
        Case<int, std::nullptr_t>("nullptr to int", false),
        Case<const int Member::*, int Member::*>("member pointer gains const", true, &Member::field),
        Case<int Member::*, const int Member::*>("member pointer loses const", false, nullptr),
        Case<void (*)(), void (*)() noexcept>("noexcept function to plain", true, &NoexceptFunction),
        Case<void (*)() noexcept, void (*)()>("plain function to noexcept", false, &PlainFunction),
        Case<void*, void (*)()>("function pointer to void pointer", false, &PlainFunction),
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.compiler, row.expected); // the row itself is right
        // CatchClauseTakes sees only the two type records and never a thrown value, so it must
        // reach the language's answer from the types alone, including the const and noexcept
        // rules.
        EXPECT_EQ(CatchClauseTakes(row.clause, row.thrown), row.expected);
    }
}

} // namespace
