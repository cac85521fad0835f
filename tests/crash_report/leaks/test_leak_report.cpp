// The shutdown report: call sites out of stack words, folding by first site and size, children
// folded into the object that made them, the 1025 cap, known leaks, and failures kept inside.
#include "LeakFixture.h"

#include "crash_report/leaks/LeakMessage.h"
#include "crash_report/leaks/PageCachedMemory.h"

#include <gtest/gtest.h>

#include <new>

namespace scryer {
namespace {

using testing::CallAt;
using testing::kCode;
using testing::LeakFixture;
using testing::ReturnAfterCall;

// One leak as the leak callback reported it: its name, total size, block count and a copy of its
// call sites, in the order the report produced them.
struct Leak {
    std::string name;
    uint32_t size, count;
    std::vector<uint32_t> sites;
};
// The callbacks are plain function pointers, so they can only record into globals like these; the
// fixture constructor clears them before every test.
std::vector<Leak> g_leaks;
int g_starts, g_ends;
std::vector<std::string> g_messages;

void OnStart() { ++g_starts; }
void OnLeak(const char* name, uint32_t size, uint32_t count, const uint32_t* sites, size_t n)
{
    g_leaks.push_back({name, size, count, std::vector<uint32_t>(sites, sites + n)});
}
void OnEnd() { ++g_ends; }
// Joins caption and text with a bar, so a test can compare each message as the one string
// "caption|text".
void OnMessage(const std::string& text, const std::string& caption) { g_messages.push_back(caption + "|" + text); }

// A polymorphic object, as the framework base class makes them (vptr at +0).
struct TWidget {
    // The virtual destructor makes the type polymorphic, so an object built in a tracked block
    // starts with its vptr.
    virtual ~TWidget() = default;
    int value = 0;
};
// Adds nothing to TWidget. The fold test expects the leak to carry this most derived name, and the
// known-leak rule names only the base TWidget.
struct TFancyWidget : TWidget {};

class LeakReportTest : public ::testing::Test, public LeakFixture {
protected:
    // Clears what an earlier test left in the globals, then routes messages and the start, leak
    // and end callbacks into them.
    LeakReportTest()
    {
        g_leaks.clear();
        g_starts = g_ends = 0;
        g_messages.clear();
        SetLeakMessageSink(OnMessage);
        tracker.Callbacks().start = OnStart;
        tracker.Callbacks().leak = OnLeak;
        tracker.Callbacks().end = OnEnd;
    }
    // Frees every block still on the tracker's list with std::free. next is read before the free
    // because the header is gone afterwards.
    ~LeakReportTest() override
    {
        SetLeakMessageSink(nullptr);
        for (LeakBlockHeader* h = tracker.Head(); h;) {
            LeakBlockHeader* next = h->next;
            std::free(h);
            h = next;
        }
    }
    void Report() { StopLeakTracking(tracker, memory, rules); }
    // Constructs T in place in the block that Allocate returns, so the block's first word is T's
    // vptr.
    template <class T> T* NewObject(std::vector<uint32_t> words)
    {
        return new (Allocate(sizeof(T), std::move(words), true)) T();
    }
};

// The two 100-byte blocks share first site 1 and fold into one leak of 200 bytes and count 2. It
// keeps the first block's sites (1, 9), not the second's (1, 8). The 60-byte block differs in size
// and the last block differs in site, so each stays a leak of its own.
TEST_F(LeakReportTest, SameSiteAndSizeFoldIntoOneLeak)
{
    Start(LeakOption::TrackingOn);
    Allocate(100, {ReturnAfterCall(1), ReturnAfterCall(9)});
    Allocate(100, {ReturnAfterCall(1), ReturnAfterCall(8)}); // same first site, other caller
    Allocate(60, {ReturnAfterCall(1)});                      // same site, other size
    Allocate(100, {ReturnAfterCall(2)});                     // other site
    Report();
    ASSERT_EQ(g_leaks.size(), 3u);
    EXPECT_EQ(g_leaks[0].name, "Data");
    EXPECT_EQ(g_leaks[0].size, 200u);
    EXPECT_EQ(g_leaks[0].count, 2u);
    EXPECT_EQ(g_leaks[0].sites, (std::vector<uint32_t>{CallAt(1), CallAt(9)}));
    EXPECT_EQ(g_leaks[1].size, 60u);
    EXPECT_EQ(g_leaks[1].count, 1u);
    EXPECT_EQ(g_leaks[2].sites, std::vector<uint32_t>{CallAt(2)});
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(g_ends, 1);
    EXPECT_FALSE(tracker.Active());
}

// The blocks have sizes 1 to 1100 and none fold. Only the first kMaxReportedBlocks are reported,
// and the last of them has size 1025, so the count follows allocation order.
TEST_F(LeakReportTest, OnlyTheFirst1025BlocksAreConsidered)
{
    Start(LeakOption::TrackingOn);
    for (uint32_t i = 0; i < 1100; ++i)
        Allocate(i + 1, {ReturnAfterCall(3)}); // distinct sizes: no folding
    Report();
    ASSERT_EQ(g_leaks.size(), kMaxReportedBlocks);
    EXPECT_EQ(g_leaks.back().size, 1025u);
}

// None of the first block's stack words is a call site, so the frame chain is used instead. Its
// non-site word 0x00123456 is dropped, which leaves sites 4 and 5. The second block has no site in
// either list, so it is not reported.
TEST_F(LeakReportTest, WordsThatAreNoCallSitesGoAndTheFrameChainStandsIn)
{
    Start(LeakOption::TrackingOn);
    // Stack words with no call site at all: the frame-pointer chain's addresses are used.
    testing::ScriptedStack::frames = {0x00123456, ReturnAfterCall(4), ReturnAfterCall(5)};
    Allocate(10, {0x12345678, kCode + 3, 0});
    // Neither list: not reported.
    testing::ScriptedStack::frames.clear();
    Allocate(11, {0x12345678});
    Report();
    ASSERT_EQ(g_leaks.size(), 1u);
    EXPECT_EQ(g_leaks[0].sites, (std::vector<uint32_t>{CallAt(4), CallAt(5)}));
}

TEST_F(LeakReportTest, ChildrenFoldIntoTheObjectThatMadeThem)
{
    // Runs the same allocations with FoldChildren on and then off. With folding, the 24- and
    // 40-byte blocks have the creator's callers 11 and 12 below their own sites, so they join the
    // object: sizeof(TFancyWidget) + 64. The 8-byte block has only 12 below it and stays a Data
    // leak. Without folding there are four leaks.
    for (bool fold : {true, false}) {
        g_leaks.clear();
        Start(LeakOptionSet(LeakOption::TrackingOn).With(LeakOption::FoldChildren, fold));
        // The creator (site 10) called by 11, called by 12; the constructor's blocks come from
        // below the creator.
        NewObject<TFancyWidget>({ReturnAfterCall(10), ReturnAfterCall(11), ReturnAfterCall(12)});
        Allocate(24, {ReturnAfterCall(20), ReturnAfterCall(21), ReturnAfterCall(11), ReturnAfterCall(12)});
        Allocate(40, {ReturnAfterCall(22), ReturnAfterCall(23), ReturnAfterCall(11), ReturnAfterCall(12)});
        Allocate(8, {ReturnAfterCall(30), ReturnAfterCall(12)}); // not below the creator
        Report();
        std::vector<std::pair<std::string, uint32_t>> seen;
        for (const Leak& l : g_leaks)
            seen.emplace_back(l.name, l.size);
        if (fold)
            EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{
                                {"TFancyWidget", uint32_t(sizeof(TFancyWidget)) + 64}, {"Data", 8}}));
        else
            EXPECT_EQ(seen.size(), 4u);
        // Releases this pass's blocks and calls ForgetAll before the next pass starts tracking
        // again.
        for (LeakBlockHeader* h = tracker.Head(); h;) {
            LeakBlockHeader* next = h->next;
            std::free(h);
            h = next;
        }
        tracker.ForgetAll();
    }
}

// Each call form that is kept comes back as the address of the call instruction, its return
// address minus the instruction length: 3, 6, 2 and 6 bytes. The direct call to an unreadable
// target and 0x0BADF00D are removed. The leading own-code site is passed over, and the result ends
// with a zero word.
TEST_F(LeakReportTest, PurgeAcceptsTheRelaxedFormsAndPassesOwnCodeOver)
{
    const uint32_t a = kCode + 0x3000, b = a + 0x20, c = a + 0x40, d = a + 0x60, e = a + 0x80;
    memory.PokeBefore(a, {0xFF, 0x53, 0x10});                   // call [ebx+10], no load before
    memory.PokeBefore(b, {0xFF, 0x93, 0x00, 0x00, 0x01, 0x00}); // call [ebx+10000h], large displacement
    memory.PokeBefore(c, {0xE8, 0x00, 0x00, 0x00, 0x70});       // direct call to an unreadable target
    memory.PokeBefore(d, {0xFF, 0xD0});                         // call eax
    memory.PokeBefore(e, {0xFF, 0x15, 0x00, 0x10, 0x40, 0x00}); // call [00401000]
    uint32_t words[8] = {ReturnAfterCall(40), a, b, c, 0x0BADF00D, d, e, 0};
    rules.ownCode = {{CallAt(40), CallAt(40) + 5}};
    const size_t n = PurgeCallSites(memory, words, 8, rules);
    EXPECT_EQ(std::vector<uint32_t>(words, words + n), (std::vector<uint32_t>{a - 3, b - 6, d - 2, e - 6}));
    EXPECT_EQ(words[n], 0u);
    // Own code is passed over only at the start.
    uint32_t later[3] = {a, ReturnAfterCall(40), 0};
    EXPECT_EQ(PurgeCallSites(memory, later, 3, rules), 2u);
}

TEST_F(LeakReportTest, KnownLeaksAreLeftOutOnlyWithTheOption)
{
    // With DropKnown, the 32- and 60-byte data blocks are left out, while the object and the
    // 33-byte block are still reported. Without the option, all four come.
    rules.knownLeaks = {{{"TNoSuchClass", "TWidget"}, 0, false, {32, 60}}};
    for (bool drop : {true, false}) {
        g_leaks.clear();
        Start(LeakOptionSet(LeakOption::TrackingOn).With(LeakOption::DropKnown, drop));
        NewObject<TFancyWidget>({ReturnAfterCall(50)}); // descends from TWidget
        Allocate(32, {ReturnAfterCall(51)});
        Allocate(60, {ReturnAfterCall(52)});
        Allocate(33, {ReturnAfterCall(53)});
        Report();
        std::vector<uint32_t> sizes;
        for (const Leak& l : g_leaks)
            sizes.push_back(l.size);
        if (drop)
            EXPECT_EQ(sizes, (std::vector<uint32_t>{uint32_t(sizeof(TFancyWidget)), 33}));
        else
            EXPECT_EQ(sizes.size(), 4u);
        for (LeakBlockHeader* h = tracker.Head(); h;) {
            LeakBlockHeader* next = h->next;
            std::free(h);
            h = next;
        }
        tracker.ForgetAll();
    }
}

// Throws for the 1-byte leak and counts every other leak in g_starts. The test clears the start
// callback, so that counter is free for this use.
void ThrowingLeak(const char*, uint32_t size, uint32_t, const uint32_t*, size_t)
{
    if (size == 1)
        throw std::runtime_error("callback");
    ++g_starts;
}

// With FreeAtShutdown, all three blocks go to the underlying free and the list ends empty. The
// thrown exception produces no message.
TEST_F(LeakReportTest, CallbackFailuresAreIgnoredAndFreeAllReleasesEverything)
{
    Start(LeakOption::TrackingOn | LeakOption::FreeAtShutdown);
    tracker.Callbacks().start = nullptr;
    tracker.Callbacks().leak = ThrowingLeak;
    Allocate(1, {ReturnAfterCall(60)});
    Allocate(2, {ReturnAfterCall(61)});
    Allocate(3, {ReturnAfterCall(62)});
    Report();
    EXPECT_EQ(g_starts, 2); // the leaks after the failing one still came
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(testing::CountingAllocator::frees.size(), 3u);
    EXPECT_EQ(tracker.Head(), nullptr);
    EXPECT_TRUE(g_messages.empty());
}

// Stores through a null pointer. no_sanitize("undefined") keeps the sanitizer from reporting the
// store first, so the report itself meets the fault.
__attribute__((no_sanitize("undefined"))) void FaultingLeak(const char*, uint32_t, uint32_t, const uint32_t*, size_t)
{
    *static_cast<volatile int*>(nullptr) = 1;
}

// The fault inside the leak step gives one message that names the step, leaves the list lock not
// held by this thread, and leaves the block on the list.
TEST_F(LeakReportTest, StepFailureShowsItsNameAndReleasesTheLock)
{
    Start(LeakOption::TrackingOn);
    tracker.Callbacks().leak = FaultingLeak;
    Allocate(5, {ReturnAfterCall(70)});
    Report();
    EXPECT_EQ(g_messages, std::vector<std::string>{"Error|Error in SLeaks \"HandleAnyLeak\" section."});
    EXPECT_FALSE(tracker.ListLock().HeldByMe());
    EXPECT_EQ(tracker.LiveCount(), 1u);
}

TEST_F(LeakReportTest, EndHookRunsEvenWithoutLeaks)
{
    // The hook lambda must have no captures to act as a function pointer, so the counter is a
    // static it can reach without capturing.
    static int hooks;
    hooks = 0;
    Start(LeakOption::TrackingOn);
    tracker.Callbacks().endHook = [] { ++hooks; };
    Report();
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(g_starts, 0);
    EXPECT_EQ(g_ends, 0);
}

// Fifty reads on a mapped page and fifty on an unmapped one cost two queries, so a page's answer
// is cached whether it was yes or no. The read at 0x10FFE crosses into the next 4 KiB page and is
// sent to the inner space directly. The read at 0xFFFFFFFE runs past the top of the 32-bit range
// and is refused without a third query.
TEST(CrashLeakPageCache, EachPageIsAskedOnce)
{
    testing::FakeAddressSpace inner;
    inner.Map(0x10000, 0x2000);
    PageCachedMemory cached(inner);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(cached.Readable(0x10000 + i * 8, 4));
        EXPECT_FALSE(cached.Readable(0x30000 + i * 8, 4));
    }
    EXPECT_EQ(cached.Queries(), 2u);
    EXPECT_TRUE(cached.Readable(0x10FFE, 4)); // across two pages: asked directly
    EXPECT_FALSE(cached.Readable(0xFFFFFFFE, 4));
    EXPECT_EQ(cached.Queries(), 3u);
}

} // namespace
} // namespace scryer
