// The pruning rules over hand-made lists: kinds after the rules, entry by entry.
#include "crash_report/capture/PruneStackEntries.h"
#include "crash_report/modules/ScryerModulesList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scryer {
namespace {

// One entry as a literal: kind, address, module letter, then optional procedure, offset, thread
// and stack part. The field order is what the brace lists in the cases rely on.
struct E {
    uint8_t kind;
    uint32_t address;
    char module; // 'a', 'b' or 0 for none
    std::string procedure = "";
    int offset = 0;
    uint32_t thread = 1;
    uint8_t part = 1;
};

class PruneFixture : public ::testing::Test {
protected:
    // Distinct handles make a and b two separate modules, so the rules that compare modules see a
    // difference.
    PruneFixture()
    {
        a.handle = 0x400000;
        b.handle = 0x10000000;
    }
    // Every entry gets the same unit, so only the address, module, procedure, offset, thread and
    // part can tell entries apart.
    TScryerStackList Make(const std::vector<E>& entries)
    {
        TScryerStackList list;
        for (const E& e : entries) {
            auto entry = std::make_unique<StackEntry>();
            entry->kind = e.kind;
            entry->address = e.address;
            entry->module = e.module == 'a' ? &a : e.module == 'b' ? &b : nullptr;
            entry->unit = "Unit.cpp";
            entry->procedure = e.procedure;
            entry->offset = e.offset;
            entry->threadId = e.thread;
            entry->stackPart = e.part;
            list.Add(std::move(entry));
        }
        return list;
    }
    // The first two tests check the kinds after pruning: a marked entry reads 0 and keeps its
    // place in the list.
    static std::vector<int> Kinds(const TScryerStackList& list)
    {
        std::vector<int> kinds;
        for (const auto& e : list)
            kinds.push_back(e->kind);
        return kinds;
    }
    TScryerModuleInfo a, b;
};

TEST_F(PruneFixture, RepeatedAddressesKeepTheOuterCopy)
{
    struct Case {
        const char* name;
        std::vector<E> list;
        size_t first;
        std::vector<int> kinds;
    };
    // A copy counts when it is the next or the second-next entry of kind 2 or more in the same
    // module; kinds 0 and 1, and other modules' entries, are passed over and do not use up the
    // window. The inner copy becomes 0, so of three copies only the last is kept. Entries before
    // `first` are never marked.
    const std::vector<Case> cases = {
        {"next named entry", {{4, 0x10, 'a'}, {4, 0x10, 'a'}}, 0, {0, 4}},
        {"second-next named entry", {{4, 0x10, 'a'}, {4, 0x20, 'a'}, {4, 0x10, 'a'}}, 0, {0, 4, 4}},
        {"third-next is too far", {{4, 0x10, 'a'}, {4, 0x20, 'a'}, {3, 0x30, 'a'}, {4, 0x10, 'a'}}, 0, {4, 4, 3, 4}},
        {"unnamed entries between do not count",
         {{4, 0x10, 'a'}, {1, 0x90, 'a'}, {0, 0x91, 0}, {2, 0x20, 'a'}, {4, 0x10, 'a'}},
         0,
         {0, 1, 0, 2, 4}},
        {"another module's entries do not count",
         {{4, 0x10, 'a'}, {4, 0x20, 'b'}, {4, 0x30, 'b'}, {4, 0x10, 'a'}},
         0,
         {0, 4, 4, 4}},
        {"same address in another module", {{4, 0x10, 'a'}, {4, 0x10, 'b'}}, 0, {4, 4}},
        {"kinds 0 and 1 are never marked", {{1, 0x10, 'a'}, {1, 0x10, 'a'}}, 0, {1, 1}},
        {"three copies leave the outermost", {{2, 0x10, 'a'}, {2, 0x10, 'a'}, {2, 0x10, 'a'}}, 0, {0, 0, 2}},
        {"entries before first stay", {{4, 0x10, 'a'}, {4, 0x10, 'a'}, {4, 0x10, 'a'}}, 1, {4, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScryerStackList list = Make(c.list);
        PruneStackEntries(list, c.first, {});
        EXPECT_EQ(Kinds(list), c.kinds);
    }
}

TEST_F(PruneFixture, FramesBelowAProceduresFirstLine)
{
    struct Case {
        const char* name;
        std::vector<E> list;
        std::vector<int> kinds;
    };
    // A walk starts only from a kind 4 entry at offset 0 and runs toward index 0. It ends at the
    // same procedure with a nonzero offset, or at an entry of another thread or stack part, and
    // marks everything strictly between. Running past index 0 marks nothing, and a same-name entry
    // at offset 0 does not end it.
    const std::vector<Case> cases = {
        {"stale frames between the live position and the first line",
         {{4, 0x10, 'a', "Run", 5}, {4, 0x20, 'a', "Stale"}, {3, 0x30, 'a', "Old"}, {4, 0x40, 'a', "Run", 0}},
         {4, 0, 0, 4}},
        {"another thread ends the walk",
         {{4, 0x10, 'a', "X", 1, 2}, {4, 0x20, 'a', "Stale", 3}, {4, 0x40, 'a', "Run", 0}},
         {4, 0, 4}},
        {"another stack part ends the walk",
         {{4, 0x10, 'a', "X", 1, 1, 0}, {4, 0x20, 'a', "Stale", 3}, {4, 0x40, 'a', "Run", 0}},
         {4, 0, 4}},
        {"running down to index 0 marks nothing",
         {{4, 0x10, 'a', "Other", 1}, {4, 0x20, 'a', "Stale", 3}, {4, 0x40, 'a', "Run", 0}},
         {4, 4, 4}},
        {"the same procedure at offset 0 does not stop the walk",
         {{4, 0x10, 'a', "Other", 1}, {4, 0x18, 'a', "Run", 0}, {4, 0x20, 'a', "Stale", 3}, {4, 0x40, 'a', "Run", 0}},
         {4, 4, 4, 4}},
        {"the live position at index 0 is found",
         {{4, 0x10, 'a', "Run", 2}, {4, 0x20, 'a', "Stale", 3}, {4, 0x40, 'a', "Run", 0}},
         {4, 0, 4}},
        {"neighbours: nothing strictly between", {{4, 0x10, 'a', "Run", 2}, {4, 0x40, 'a', "Run", 0}}, {4, 4}},
        {"only kind 4 at offset 0 starts a walk",
         {{4, 0x10, 'a', "Run", 5}, {4, 0x20, 'a', "Stale"}, {3, 0x40, 'a', "Run", 0}},
         {4, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScryerStackList list = Make(c.list);
        PruneStackEntries(list, 0, {});
        EXPECT_EQ(Kinds(list), c.kinds);
    }
}

TEST_F(PruneFixture, DevelopmentHostDropsUnnamedFramesAndItsHandlers)
{
    const std::vector<E> entries = {{0, 0x1, 0},
                                    {1, 0x2, 'a'},
                                    {4, 0x3, 'a', "Run", 1},
                                    {2, 0x4, 'a', "TApplication.HandleException"},
                                    {3, 0x5, 'b', "Go", 1},
                                    {5, 0x6, 'a', "Odd"}};
    TScryerStackList list = Make(entries);
    // The second flag turns on lookup; with both set, this list loses the kind 1 entry, the
    // TApplication.HandleException entry and the kind 5 entry, while the kind 0 entry survives
    // because it lies before `first`.
    PruneStackEntries(list, 1, {true, true});
    std::vector<uint32_t> left;
    for (const auto& e : list)
        left.push_back(e->address);
    EXPECT_EQ(left, (std::vector<uint32_t>{0x1, 0x3, 0x5})); // index 0 lies before `first`
    TScryerStackList unchanged = Make(entries);
    PruneStackEntries(unchanged, 0, {true, false}); // without lookup nothing is dropped
    EXPECT_EQ(unchanged.Count(), entries.size());
}

} // namespace
} // namespace scryer
