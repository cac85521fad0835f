// One frame's decision at a call site, over hand-made exception tables whose type entries point at
// this program's own type records: typed and catch-all clauses, cleanups, exception
// allowed-type lists, unreadable and indirect entries.
#include "crash_report/capture/CallSiteCatch.h"

#include "tests/crash_report/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <typeinfo>
#include <vector>

using namespace scryer;

namespace {

// Derived is the type thrown in every classification; Base is the clause that should take it and
// Other a clause that must not.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
struct Other {};

// A made-up function start: the call-site and landing-pad offsets in each table are added to it,
// so the pad at offset 1 is reported as kFunction + 1.
constexpr uint64_t kFunction = 0x400000;
const std::type_info* const g_baseSlot = &typeid(Base); // what an indirect entry points at

uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// One call site [0, 0x10) with landing pad 1 whose action chain has the given filters (none: the
// site has cleanups only); type entries 1..n of the pointer size, then the allowed-type lists.
std::vector<uint8_t> Table(const std::vector<int8_t>& filters, const std::vector<uint64_t>& types,
                           const std::vector<uint8_t>& allowedLists, uint8_t typeEncoding = 0x00)
{
    ByteWriter body;
    // Call-site table: ULEB128 encoding (0x01), 4 bytes long, then the one site with start 0,
    // length 0x10, pad 1, and action 1 when there are filters or 0 for cleanups only.
    body.U8(0x01).U8(4).Raw({0x00, 0x10, 0x01, uint8_t(filters.empty() ? 0 : 1)});
    for (size_t i = 0; i < filters.size(); ++i)
        body.U8(uint8_t(filters[i]) & 0x7F).U8(i + 1 < filters.size() ? 1 : 0);
    // Written last to first so that type i ends i entries before the type table's end: types
    // {other, 0} put the catch-all 0 first and other last, as type 1.
    for (size_t i = types.size(); i-- > 0;)
        for (unsigned b = 0; b < sizeof(void*); ++b)
            body.U8(uint8_t(types[i] >> (8 * b)));
    ByteWriter table;
    // Header: no landing-pad base (0xFF), the type encoding, and the type-table offset as a single
    // ULEB128 byte, which works because the body stays under 128 bytes; the allowed-type lists
    // follow the type table's end.
    table.U8(0xFF).U8(typeEncoding).U8(uint8_t(body.Size())).Raw(body.bytes).Raw(allowedLists);
    return table.bytes;
}

TEST(CallSiteCatch, DecidesAsThePersonalityRoutineWould)
{
    // Type entries hold the addresses of this program's own type_info records, so the classifier
    // can compare them with typeid(Derived).
    const uint64_t base = Address(&typeid(Base));
    const uint64_t other = Address(&typeid(Other));
    // Used as a type entry that cannot be read; its row expects the search to stop there, so the
    // catch-all after it (type 2) is never reached.
    const uint64_t unreadable = 0x10;
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t kind;
        bool terminates;
        const std::type_info* caughtAs;
    };
    // Kind 0 means no clause is taken, 1 means catch (...), and 2 means a typed clause; only a
    // failing allowed-type list terminates. The list bytes {1, 0} name type 1, and {0} is an empty
    // list.
    const Row rows[] = {
        {"a clause for a base class", Table({1}, {base}, {}), 2, false, &typeid(Base)},
        {"another type, then catch (...)", Table({1, 2}, {other, 0}, {}), 1, false, nullptr},
        {"a cleanup, then a clause", Table({0, 1}, {base}, {}), 2, false, &typeid(Base)},
        {"cleanups only", Table({}, {base}, {}), 0, false, nullptr},
        {"an unreadable clause ends the frame's clauses", Table({1, 2}, {unreadable, 0}, {}), 0, false, nullptr},
        {"an allowed-type list that names the type", Table({-1}, {base}, {1, 0}), 0, false, nullptr},
        {"an allowed-type list that lets it on to a catch-all", Table({-1, 2}, {base, 0}, {1, 0}), 1, false, nullptr},
        {"an allowed-type list without the type", Table({-1}, {other}, {1, 0}), 0, true, nullptr},
        {"an empty allowed-type list", Table({-1}, {base}, {0}), 0, true, nullptr},
        {"an indirect entry", Table({1}, {Address(&g_baseSlot)}, {}, 0x80), 2, false, &typeid(Base)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LsdaBases bases;
        bases.Function = kFunction;
        LsdaTable table;
        ASSERT_TRUE(table.Open(ByteView(std::span<const uint8_t>(row.bytes)), Address(row.bytes.data()), bases));
        // Offset 4 lies inside the only site, [0, 0x10).
        const CallSiteCatch result = ClassifyCallSite(table, kFunction + 4, typeid(Derived));
        EXPECT_EQ(result.Kind, row.kind);
        EXPECT_EQ(result.Terminates, row.terminates);
        EXPECT_EQ(result.CaughtAs, row.caughtAs);
        // A taken clause or catch-all reports the site's pad, kFunction + 1; otherwise no pad is
        // reported.
        EXPECT_EQ(result.LandingPad, row.kind ? kFunction + 1 : 0);
    }
}

TEST(CallSiteCatch, AnAddressOutsideTheTableTerminatesAndAPadlessSitePasses)
{
    const std::vector<uint8_t> bytes = Table({1}, {Address(&typeid(Base))}, {});
    LsdaBases bases;
    bases.Function = kFunction;
    LsdaTable table;
    ASSERT_TRUE(table.Open(ByteView(std::span<const uint8_t>(bytes)), Address(bytes.data()), bases));
    // kFunction + 0x10 is one past the only site, so no site covers it and the frame terminates.
    EXPECT_TRUE(ClassifyCallSite(table, kFunction + 0x10, typeid(Derived)).Terminates);

    // No landing-pad base, no type table, and 4 bytes of ULEB128 call sites: one site [0, 0x10)
    // with pad 0 and action 0.
    const std::vector<uint8_t> padless = {0xFF, 0xFF, 0x01, 0x04, 0x00, 0x10, 0x00, 0x00};
    ASSERT_TRUE(table.Open(ByteView(std::span<const uint8_t>(padless)), Address(padless.data()), bases));
    const CallSiteCatch result = ClassifyCallSite(table, kFunction + 4, typeid(Derived));
    // Without a pad the frame neither catches nor terminates, so the exception passes on.
    EXPECT_FALSE(result.Terminates);
    EXPECT_EQ(result.Kind, 0);
}

} // namespace
