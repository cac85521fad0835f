// The scan over a made-up stack: bounds, readability, kinds kept, skip and limit, the list's cap.
#include "FakeAddressSpace.h"

#include "crash_report/capture/StackScan.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

using testing::FakeAddressSpace;
using testing::FakeModuleRecords;

// The stack region lies well below the module, so no stack address is ever taken for code.
constexpr uint32_t kModule = 0x00400000;
constexpr uint32_t kCode = 0x00401000;
constexpr uint32_t kCodeSize = 0x10000;
constexpr uint32_t kStack = 0x00100000;

// A module with call sites `FF D0` (call eax) every 16 bytes; ReturnAfter(i) is the return
// address of the i-th.
class ScanFixture : public ::testing::Test {
protected:
    // Every 16 bytes from kCode + 16 holds a two-byte call eax, and stops while a full 16 bytes
    // still remain before the end of the code.
    void SetUp() override
    {
        memory.Map(kCode, kCodeSize, true, kModule);
        for (uint32_t at = kCode + 16; at + 16 < kCode + kCodeSize; at += 16)
            memory.Poke(at, {0xFF, 0xD0});
        modules.Add(kModule, "C:\\app\\app.exe");
    }
    // For example CallSite(0) is kCode + 0x10 and ReturnAfter(0) is kCode + 0x12, because the call
    // is two bytes long.
    static uint32_t CallSite(uint32_t i) { return kCode + 16 * (i + 1); }
    static uint32_t ReturnAfter(uint32_t i) { return CallSite(i) + 2; }

    std::vector<uint32_t> Addresses(const TScryerStackList& list)
    {
        std::vector<uint32_t> out;
        for (const auto& e : list)
            out.push_back(e->address);
        return out;
    }

    // top is inclusive: Range(kStack, 0x100) gives top = kStack + 0xFF.
    StackScanParameters Range(uint32_t start, uint32_t size)
    {
        StackScanParameters p;
        p.start = start;
        p.top = start + size - 1;
        p.lookup = false; // kind 1, module only: the tests here are about the scan
        p.threadId = 77;
        return p;
    }

    FakeAddressSpace memory;
    FakeModuleRecords modules;
    StackScanContext context{memory, modules};
};

TEST_F(ScanFixture, FindsCallSitesInStackOrderWithTheirModule)
{
    memory.Map(kStack, 0x1000, true, 0, 0);
    memory.PokeWord(kStack + 0x10, ReturnAfter(0));
    memory.PokeWord(kStack + 0x14, 0x12345678); // not code
    memory.PokeWord(kStack + 0x40, ReturnAfter(5));
    memory.PokeWord(kStack + 0x44, CallSite(6)); // points at the call, not behind it
    TScryerStackList list;
    StackScanParameters p = Range(kStack, 0x1000);
    p.raiseAddress = kCode + 0x999;
    ScanStackForReturns(context, list, p);
    // The raise address comes first, then the call sites in stack order. Entries hold the call
    // site, not the return address; a value that is not code, and a pointer at a call rather than
    // behind one, are both left out.
    EXPECT_EQ(Addresses(list), (std::vector<uint32_t>{kCode + 0x999, CallSite(0), CallSite(5)}));
    EXPECT_EQ(list.Items(0)->raisingFrame, 1);
    EXPECT_EQ(list.Items(1)->raisingFrame, 0);
    for (const auto& e : list) {
        EXPECT_EQ(e->kind, 1);
        EXPECT_EQ(e->threadId, 77u);
        EXPECT_EQ(e->stackPart, 1);
        ASSERT_NE(e->module, nullptr);
        EXPECT_EQ(e->module->handle, kModule);
        EXPECT_EQ(e->module->fileName, "C:\\app\\app.exe");
    }
}

TEST_F(ScanFixture, OnlyTheLowest102400BytesAreScanned)
{
    // The region is 200 KB, but only the first 102400 bytes from start are scanned.
    memory.Map(kStack, 200 * 1024, true, 0, 0);
    memory.PokeWord(kStack, ReturnAfter(1));
    memory.PokeWord(kStack + 102396, ReturnAfter(2)); // the last word inside the cap
    memory.PokeWord(kStack + 102400, ReturnAfter(3)); // the first word past it
    memory.PokeWord(kStack + 102404, ReturnAfter(4));
    TScryerStackList list;
    ScanStackForReturns(context, list, Range(kStack, 200 * 1024));
    EXPECT_EQ(Addresses(list), (std::vector<uint32_t>{CallSite(1), CallSite(2)}));
    // 102400 / 400 + 1 is 257 queries at most, so readability is not asked word by word.
    EXPECT_LE(memory.queries, 102400 / 400 + 1); // one readability query per 400-byte run
}

TEST_F(ScanFixture, AWordReachingPastTheTopIsNotRead)
{
    memory.Map(kStack, 0x100, true, 0, 0);
    memory.PokeWord(kStack + 0xF8, ReturnAfter(1));
    memory.PokeWord(kStack + 0xFC, ReturnAfter(2));
    TScryerStackList list;
    StackScanParameters p = Range(kStack, 0x100);
    // The word at 0xFC covers 0xFC to 0xFF, which passes the inclusive top of 0xFE, so it is not
    // read; the word at 0xF8 ends at 0xFB and is.
    p.top = kStack + 0xFE; // the last word would end one byte beyond it
    ScanStackForReturns(context, list, p);
    EXPECT_EQ(Addresses(list), (std::vector<uint32_t>{CallSite(1)}));
}

TEST_F(ScanFixture, UnreadablePagesAreSkippedAndTheScanGoesOn)
{
    memory.Map(kStack, 0x1000, true, 0, 0);
    memory.Map(kStack + 0x1000, 0x1000, false, 0, 0); // a guard page, say
    memory.Map(kStack + 0x2000, 0x1000, true, 0, 0);
    // Words at 0xFFC and 0x2000 sit right at the edges of the unreadable page, so the scan must
    // resume exactly at the next readable page.
    memory.PokeWord(kStack + 0xFFC, ReturnAfter(1));
    memory.PokeWord(kStack + 0x1800, ReturnAfter(2)); // in the unreadable page
    memory.PokeWord(kStack + 0x2000, ReturnAfter(3));
    TScryerStackList list;
    ScanStackForReturns(context, list, Range(kStack, 0x3000));
    EXPECT_EQ(Addresses(list), (std::vector<uint32_t>{CallSite(1), CallSite(3)}));
}

TEST_F(ScanFixture, DirectCallsAddTheirTargetFirstPastAThunk)
{
    memory.Map(kStack, 0x100, true, 0, 0);
    memory.Map(0x00500000, 0x100); // the thunk's pointer
    const uint32_t thunk = kCode + 0x8000, callee = kCode + 0x9000, toE8 = kCode + 0xA000;
    // The thunk is jmp [0x00500000], and that pointer holds callee, so following the call through
    // the thunk reaches callee.
    memory.Poke(thunk, {0xFF, 0x25});
    memory.PokeWord(thunk + 2, 0x00500000);
    memory.PokeWord(0x00500000, callee);
    memory.Poke(toE8, {0xE8});
    const uint32_t call1 = kCode + 0x7000, call2 = kCode + 0x7100;
    memory.Poke(call1, {0xE8});
    // An E8 rel32 target is the address after the five-byte call plus the displacement, so this
    // displacement makes call1 land on the thunk.
    memory.PokeWord(call1 + 1, thunk - (call1 + 5));
    memory.Poke(call2, {0xE8});
    memory.PokeWord(call2 + 1, toE8 - (call2 + 5));
    memory.PokeWord(kStack, call1 + 5);
    memory.PokeWord(kStack + 4, call2 + 5);
    TScryerStackList list;
    StackScanParameters p = Range(kStack, 0x100);
    ScanStackForReturns(context, list, p);
    // With followCalls, the target goes in before its call site; call2's target starts with
    // another E8 and is not added.
    EXPECT_EQ(Addresses(list), (std::vector<uint32_t>{callee, call1, call2})); // a target opening with E8 is not added
    list.Clear();
    p.followCalls = false;
    ScanStackForReturns(context, list, p);
    EXPECT_EQ(Addresses(list), (std::vector<uint32_t>{call1, call2}));
}

TEST_F(ScanFixture, KindSetSkipAndLimit)
{
    memory.Map(kStack, 0x100, true, 0, 0);
    memory.Map(0x00700000, 0x100, true, 0); // code of no module: kind 0 when located
    memory.Poke(0x00700010, {0xFF, 0xD0});
    for (uint32_t i = 0; i < 5; ++i)
        memory.PokeWord(kStack + 4 * i, ReturnAfter(i));
    // The return after the call at 0x00700010, which belongs to no module, so it is located as
    // kind 0.
    memory.PokeWord(kStack + 0x20, 0x00700012);
    struct Case {
        const char* name;
        uint8_t kinds;
        int skip, limit;
        bool lookup;
        std::vector<uint32_t> expected;
    };
    // kindSet has one bit per kind: 0x1E clears bit 0 (kind 0) and 0x1D clears bit 1 (kind 1). A
    // skip of -1 turns off both skip and limit, and the skip counts only the entries the kind set
    // keeps.
    const std::vector<Case> cases = {
        {"all kinds",
         kAllFrameKinds,
         -1,
         -1,
         true,
         {CallSite(0), CallSite(1), CallSite(2), CallSite(3), CallSite(4), 0x00700010}},
        {"kind 0 left out", 0x1E, -1, -1, true, {CallSite(0), CallSite(1), CallSite(2), CallSite(3), CallSite(4)}},
        {"kind 1 left out", 0x1D, -1, -1, true, {0x00700010}},
        {"skip -1 ignores the limit",
         kAllFrameKinds,
         -1,
         1,
         true,
         {CallSite(0), CallSite(1), CallSite(2), CallSite(3), CallSite(4), 0x00700010}},
        {"skip 1, limit 2", kAllFrameKinds, 1, 2, true, {CallSite(1), CallSite(2)}},
        {"skip counts kept entries only", 0x1D, 0, 5, true, {0x00700010}},
        {"skip past the end", kAllFrameKinds, 9, 2, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScryerStackList list;
        StackScanParameters p = Range(kStack, 0x100);
        p.kindSet = c.kinds;
        p.skip = c.skip;
        p.limit = c.limit;
        p.lookup = c.lookup;
        ScanStackForReturns(context, list, p);
        EXPECT_EQ(Addresses(list), c.expected);
    }
}

TEST_F(ScanFixture, TheListTakes1025EntriesAtMost)
{
    memory.Map(kStack, 4 * 1100, true, 0, 0);
    for (uint32_t i = 0; i < 1100; ++i)
        memory.PokeWord(kStack + 4 * i, ReturnAfter(i));
    TScryerStackList list;
    StackScanParameters p = Range(kStack, 4 * 1100);
    // The raise address takes the first slot, so the list holds it plus 1024 call sites: 1025
    // entries, the last being CallSite(1023).
    p.raiseAddress = kCode + 4;
    ScanStackForReturns(context, list, p);
    ASSERT_EQ(list.Count(), kMaxStackEntries + 1);
    EXPECT_EQ(list.Items(1024)->address, CallSite(1023));
    // A second scan into the full list adds nothing.
    ScanStackForReturns(context, list, p);
    EXPECT_EQ(list.Count(), kMaxStackEntries + 1);
}

} // namespace
} // namespace scryer
