/*
 * Tests how exception class names are gathered and how a filter list is matched against them.
 * ClassNameChain turns a type or a live exception into unqualified class names, nearest first, and
 * FindMatchingFilter walks the options' filters in order and returns the index of the first one
 * that applies, or -1. The fixture classes give a known ancestry: EQuietAbort derives from EAbort,
 * which derives from orv::Exception, and EBoth adds Mixin as a second base. The last test checks
 * how the choice helpers map stored values that lie outside their range.
 */
#include "crash_report/base/ClassIdentity.h"
#include "crash_report/options/ClassChain.h"
#include "crash_report/options/FindMatchingFilter.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace scryer;

namespace fixture {

class EAbort : public orv::Exception {
public:
    using orv::Exception::Exception;
};
class EQuietAbort : public EAbort {
public:
    using EAbort::EAbort;
};
struct Mixin {
    virtual ~Mixin() = default;
};
// With two bases, the chain lists the first base's whole ancestry before the second base, as the
// EBoth check shows.
class EBoth : public EQuietAbort, public Mixin {
public:
    using EQuietAbort::EQuietAbort;
};
// A template class, so only the "EBox<" prefix of its name is checked.
template <typename T> class EBox : public orv::Exception {
public:
    using orv::Exception::Exception;
};

} // namespace fixture

namespace {

// A subject built from a real type's chain; false marks it as not text-only, and handled says
// whether the exception counts as handled for the kind conditions.
template <typename E> FilterSubject Object(bool handled)
{
    return FilterSubject{ClassNameChain(typeid(E)), false, handled};
}

// A subject known only by names as text: the table shows these match case-sensitively, untrimmed,
// and with the kind condition ignored.
FilterSubject TextOnly(std::vector<std::string> names, bool handled = false)
{
    return FilterSubject{std::move(names), true, handled};
}

// Active defaults to 1; a filter with 0 never matches, as the table rows show.
TScryerExceptionFilter Filter(const char* className, uint8_t kind, uint8_t active = 1)
{
    TScryerExceptionFilter f;
    f.Active = active;
    f.ExceptionClass = className;
    f.KindCondition = kind;
    return f;
}

} // namespace

TEST(ClassChain, UnqualifiedNamesNearestFirst)
{
    // The chain ends with "exception" after "Exception"; for EBoth, Mixin comes only after the
    // first base's full ancestry.
    EXPECT_EQ(ClassNameChain(typeid(fixture::EQuietAbort)),
              (std::vector<std::string>{"EQuietAbort", "EAbort", "Exception", "exception"}));
    EXPECT_EQ(ClassNameChain(typeid(fixture::EBoth)),
              (std::vector<std::string>{"EBoth", "EQuietAbort", "EAbort", "Exception", "exception", "Mixin"}));
    EXPECT_EQ(ClassNameChain(typeid(orv::EConvertError)).front(), "EConvertError");
    EXPECT_EQ(ClassNameOf(typeid(fixture::EBox<std::string>)).substr(0, 5), "EBox<");
    EXPECT_EQ(ClassNameChain(typeid(std::out_of_range)),
              (std::vector<std::string>{"out_of_range", "logic_error", "exception"}));
    // A non-class type yields a chain holding just its own name.
    EXPECT_TRUE(ClassNameChain(typeid(int)) == std::vector<std::string>{"int"});
    // The ancestor check trims spaces and ignores case, so "  eabort " finds EAbort.
    EXPECT_TRUE(HasAncestorNamed(ClassNameChain(typeid(fixture::EQuietAbort)), "  eabort "));
    EXPECT_FALSE(HasAncestorNamed(ClassNameChain(typeid(orv::EConvertError)), "EAbort"));

    try {
        throw fixture::EQuietAbort("quiet");
    } catch (...) {
        // From a caught exception the thrown object's chain is read; a null exception_ptr gives an
        // empty chain.
        EXPECT_EQ(ClassNameChain(std::current_exception()).at(1), "EAbort");
    }
    EXPECT_TRUE(ClassNameChain(std::exception_ptr()).empty());
}

TEST(FindMatchingFilter, Table)
{
    // Kinds as the rows show: 0 matches any, 1 only handled, 2 only unhandled, 3 never for object
    // subjects. In "first of two wins", EConvertError misses while EAbort and Exception both
    // match, so index 1 is returned.
    struct Row {
        const char* what;
        std::vector<TScryerExceptionFilter> filters;
        FilterSubject subject;
        int match;
    } rows[] = {
        {"inactive never matches", {Filter("EAbort", 0, 0)}, Object<fixture::EAbort>(false), -1},
        {"Exception kind 0 matches our classes", {Filter("Exception", 0)}, Object<orv::EConvertError>(true), 0},
        {"kind 0 unhandled", {Filter("Exception", 0)}, Object<fixture::EQuietAbort>(false), 0},
        {"kind 1 handled", {Filter("EAbort", 1)}, Object<fixture::EAbort>(true), 0},
        {"kind 1 unhandled", {Filter("EAbort", 1)}, Object<fixture::EAbort>(false), -1},
        {"kind 2 unhandled", {Filter("EAbort", 2)}, Object<fixture::EAbort>(false), 0},
        {"kind 2 handled", {Filter("EAbort", 2)}, Object<fixture::EAbort>(true), -1},
        {"kind 3 never for objects", {Filter("EAbort", 3)}, Object<fixture::EAbort>(false), -1},
        {"trimmed, any case", {Filter("  eabort ", 0)}, Object<fixture::EQuietAbort>(false), 0},
        {"not an ancestor", {Filter("EQuietAbort", 0)}, Object<fixture::EAbort>(false), -1},
        {"second base", {Filter("Mixin", 0)}, Object<fixture::EBoth>(false), 0},
        {"first of two wins",
         {Filter("EConvertError", 0), Filter("EAbort", 0), Filter("Exception", 0)},
         Object<fixture::EQuietAbort>(false),
         1},
        {"inactive first is skipped",
         {Filter("EAbort", 0, 0), Filter("Exception", 2)},
         Object<fixture::EAbort>(false),
         1},
        {"text-only, kind ignored", {Filter("EOleException", 3)}, TextOnly({"EOleSysError", "EOleException"}), 0},
        {"text-only is case-sensitive", {Filter("EOleException", 0)}, TextOnly({"eoleexception"}), -1},
        {"text-only is not trimmed", {Filter(" EOleException", 0)}, TextOnly({"EOleException"}), -1},
        {"text-only, inactive", {Filter("EOleException", 0, 0)}, TextOnly({"EOleException"}), -1},
        {"no filters", {}, Object<fixture::EAbort>(false), -1},
    };
    for (const Row& row : rows) {
        // Fresh options per row, so filters from earlier rows never join the list.
        TScryerModuleOptions options;
        for (const TScryerExceptionFilter& f : row.filters)
            options.Filters().Add(f);
        EXPECT_EQ(FindMatchingFilter(options, row.subject), row.match) << row.what;
    }
}

TEST(FindMatchingFilter, ChoicesOutOfRange)
{
    // With second argument 3, choices 0 to 3 map to 0, 3, 1, 2 and choices 4 and up map to 3.
    const uint8_t styles[] = {0, 3, 1, 2, 3, 3, 3};
    for (uint8_t choice = 0; choice < 7; ++choice)
        EXPECT_EQ(FilterDialogStyle(choice, 3), styles[choice]) << int(choice);
    EXPECT_EQ(FilterDialogStyle(1, 0), 0);
    EXPECT_EQ(FilterDialogStyle(9, 2), 2);
    // FilterHandling keeps 0 and 2 and turns 7 into 2; FilterAction keeps 1 and 2 and turns 3 into
    // 0.
    EXPECT_EQ(FilterHandling(0), 0);
    EXPECT_EQ(FilterHandling(2), 2);
    EXPECT_EQ(FilterHandling(7), 2);
    EXPECT_EQ(FilterAction(1), 1);
    EXPECT_EQ(FilterAction(2), 2);
    EXPECT_EQ(FilterAction(3), 0);
}
