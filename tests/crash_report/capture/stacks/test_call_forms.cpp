// Which words count as return addresses: the call-form table, compact and with GCC's forms.
#include "FakeAddressSpace.h"

#include "crash_report/capture/CallForms.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

using testing::FakeAddressSpace;

constexpr uint32_t kModule = 0x00400000;
constexpr uint32_t kCode = 0x00401000;
// Sits 0x800 into the code region, so every byte a call form may need before it is mapped and
// readable.
constexpr uint32_t kW = 0x00401800;    // the word under test: a return address candidate
constexpr uint32_t kData = 0x00500000; // a readable pointer target
constexpr uint32_t kHole = 0x00600000; // mapped, unreadable

// compact and gcc hold n when a call is expected to start at kW - n, one per call-form table.
struct Row {
    const char* name;
    std::vector<uint8_t> before; // the bytes ending at w
    int compact;                 // call at w - n, or -1 when rejected
    int gcc;
};

// Little-endian bytes: Le(0x4000) gives 00 40 00 00.
std::vector<uint8_t> Le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CrashCallForms, TableOfForms)
{
    // rel32 counts from the end of the E8 instruction, which is kW: 0x00401100 - 0x00401800 wraps
    // to 0xFFFFF900, and kW plus that lands on kCode + 0x100.
    const uint32_t toCode = kCode + 0x100 - kW; // rel32 of an E8 whose target is readable code
    // Gives 0x1FE810, so the call lands at kHole + 0x10, which is mapped but unreadable.
    const uint32_t toHole = kHole + 0x10 - kW;  // ... and one whose target is unreadable
    // Rows whose compact and gcc columns differ show what only the GCC table adds: a mov ecx
    // between the table load and the call, and SIB bytes other than 0x24.
    const std::vector<Row> rows = {
        {"E8 to readable code", Cat({0xE8}, Le(toCode)), 5, 5},
        {"E8 to an unreadable target", Cat({0xE8}, Le(toHole)), -1, -1},
        {"FF D3 call ebx", {0xFF, 0xD3}, 2, 2},
        {"FF 13 call [ebx]", {0xFF, 0x13}, 2, 2},
        {"FF 16 call [esi]", {0xFF, 0x16}, 2, 2},
        {"FF 14 alone is no register form", {0x90, 0xFF, 0x14}, -1, -1},
        {"FF 15 alone is no register form", {0x90, 0xFF, 0x15}, -1, -1},
        {"FF 50 08 after 8B at w-5", {0x8B, 0x00, 0xFF, 0x50, 0x08}, 3, 3},
        {"FF 50 08 after 8B at w-6", {0x8B, 0x00, 0x00, 0xFF, 0x50, 0x08}, 3, 3},
        {"FF 50 08 after 89 D9 (GCC thiscall)", {0x8B, 0x03, 0x89, 0xD9, 0xFF, 0x50, 0x08}, -1, 3},
        {"FF 92 d32 = 0x4000", Cat({0xFF, 0x92}, Le(0x4000)), 6, 6},
        {"FF 92 d32 = -0x4000", Cat({0xFF, 0x92}, Le(uint32_t(-0x4000))), 6, 6},
        {"FF 92 d32 = 0x4001", Cat({0xFF, 0x92}, Le(0x4001)), -1, -1},
        {"FF 92 d32 = -0x4001", Cat({0xFF, 0x92}, Le(uint32_t(-0x4001))), -1, -1},
        {"FF 14 24 call [esp]", {0xFF, 0x14, 0x24}, 3, 3},
        {"FF 14 90 call [eax+edx*4]", {0xFF, 0x14, 0x90}, -1, 3},
        {"FF 54 24 d8", {0xFF, 0x54, 0x24, 0x20}, 4, 4},
        {"FF 54 88 d8 (SIB)", {0xFF, 0x54, 0x88, 0x20}, -1, 4},
        {"FF 94 24 d32", Cat({0xFF, 0x94, 0x24}, Le(0x100)), 7, 7},
        {"FF 94 88 d32 (SIB)", Cat({0xFF, 0x94, 0x88}, Le(0x100)), -1, 7},
        {"FF 14 85 table (SIB with d32)", Cat({0xFF, 0x14, 0x85}, Le(kData)), -1, 7},
        {"FF 15 through a readable pointer", Cat({0xFF, 0x15}, Le(kData)), 6, 6},
        {"FF 15 through an unreadable pointer", Cat({0xFF, 0x15}, Le(kHole)), -1, -1},
        {"no call", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, -1, -1},
    };
    // Fresh memory per row, so bytes poked for one row never show up in another.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeAddressSpace memory;
        memory.Map(kCode, 0x1000, true, kModule);
        memory.Map(kData, 0x100);
        memory.Map(kHole, 0x100, false);
        // The last byte of before lands at kW - 1; with five bytes, before[0] sits at kW - 5.
        for (size_t i = 0; i < row.before.size(); ++i)
            memory.Poke(kW - uint32_t(row.before.size() - i), {row.before[i]});
        // Both tables run against the same poked bytes, and the stream note tells which table
        // failed.
        for (auto [table, expected] :
             {std::pair{CallFormTable::Compact, row.compact}, {CallFormTable::WithGcc, row.gcc}}) {
            CallSite site;
            const bool matched = MatchCallForm(memory, kW, table, site);
            EXPECT_EQ(matched, expected >= 0) << (table == CallFormTable::Compact ? "compact" : "gcc");
            // A wrong match is already reported above; the call address is checked only when both
            // agree a call is there.
            if (matched && expected >= 0) {
                EXPECT_EQ(site.call, kW - uint32_t(expected));
            }
        }
    }
}

TEST(CrashCallForms, DirectCallGivesItsTargetAndUnreadableBytesBeforeTheWordReject)
{
    FakeAddressSpace memory;
    memory.Map(kCode, 0x1000, true, kModule);
    // rel32 0x100 counted from kW, the end of the five-byte call, so the target is kW + 0x100.
    memory.PokeBefore(kW, {0xE8, 0x00, 0x01, 0x00, 0x00}); // rel32 0x100
    CallSite site;
    ASSERT_TRUE(MatchCallForm(memory, kW, CallFormTable::Compact, site));
    EXPECT_EQ(site.call, kW - 5);
    EXPECT_EQ(site.target, kW + 0x100);
    // A word pointing three bytes into the region: the 7 bytes before it are not all readable.
    memory.Poke(kCode, {0xFF, 0xD0, 0x90});
    EXPECT_FALSE(MatchCallForm(memory, kCode + 2, CallFormTable::WithGcc, site));
    // Word 3 lies where nothing is mapped at all.
    EXPECT_FALSE(MatchCallForm(memory, 3, CallFormTable::WithGcc, site));
}

// FF 25 is a jmp through an absolute pointer: the thunk at kCode + 0x200 reads kData, which holds
// kCode + 0x300.
TEST(CrashCallForms, JumpThunkIsFollowedOnce)
{
    FakeAddressSpace memory;
    memory.Map(kCode, 0x1000, true, kModule);
    memory.Map(kData, 0x100);
    const uint32_t thunk = kCode + 0x200;
    memory.Poke(thunk, {0xFF, 0x25});
    memory.PokeWord(thunk + 2, kData);
    memory.PokeWord(kData, kCode + 0x300);
    EXPECT_EQ(FollowCallThunk(memory, thunk), kCode + 0x300);
    // Without FF 25 at the address, the address comes back unchanged.
    EXPECT_EQ(FollowCallThunk(memory, kCode + 0x300), kCode + 0x300); // no thunk there
    memory.PokeWord(thunk + 2, kHole);                                // pointer not readable
    // When the pointer cannot be read, the thunk address itself comes back.
    EXPECT_EQ(FollowCallThunk(memory, thunk), thunk);
}

} // namespace
} // namespace scryer
