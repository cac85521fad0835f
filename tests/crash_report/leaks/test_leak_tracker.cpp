// The tracker's memory manager: block layout, overruns and second frees noticed on the free path
// without raising, foreign blocks passed through, reallocation, and the list under threads.
#include "LeakFixture.h"

#include "crash_report/base/LibraryScope.h"
#include "crash_report/base/ThreadBlock.h"

#include <gtest/gtest.h>

#include <thread>

namespace scryer {
namespace {

using testing::CountingAllocator;
using testing::LeakFixture;

// The error kinds passed to the overrun and second-free callbacks, in the order they came.
std::vector<int> g_errors;
void RecordError(int kind) { g_errors.push_back(kind); }
// Throws a plain int, so the test can check that the free path contains any exception, not just
// standard ones.
void ThrowingHandler(int) { throw 1; }

class LeakTrackerTest : public ::testing::Test, public LeakFixture {
protected:
    LeakTrackerTest()
    {
        g_errors.clear();
        tracker.Callbacks().overrun = RecordError;
        tracker.Callbacks().multiFree = RecordError;
    }
};

// Each request is the user size plus 312 bytes, e.g. 7 gives 319. The footer magic sits right at
// user + size, so for odd sizes it is read with memcpy. The free hands the header address, not the
// user pointer, to the underlying free, and does so once.
TEST_F(LeakTrackerTest, BlockIsHeaderUserAndFooter)
{
    Start(LeakOption::TrackingOn);
    const struct {
        size_t size, request;
    } cases[] = {{100, 412}, {0, 312}, {1, 313}, {7, 319}};
    for (const auto& c : cases) {
        CountingAllocator::Reset();
        auto* user = static_cast<uint8_t*>(Allocate(c.size, {testing::ReturnAfterCall(1)}));
        ASSERT_EQ(CountingAllocator::requests, std::vector<size_t>{c.request});
        LeakBlockHeader* header = LeakBlockHeader::Of(user);
        EXPECT_EQ(header->magic, kLeakMagic);
        EXPECT_EQ(header->size, c.size);
        EXPECT_EQ(header->stackWords[0], testing::ReturnAfterCall(1));
        uint32_t footer;
        std::memcpy(&footer, user + c.size, 4); // unaligned for odd sizes
        EXPECT_EQ(footer, kLeakMagic);
        EXPECT_TRUE(LeakTracker::Tracked(user));
        EXPECT_EQ(tracker.LiveCount(), 1u);
        tracker.FreeMem(user);
        EXPECT_EQ(CountingAllocator::frees[header], 1) << c.size;
        EXPECT_EQ(tracker.LiveCount(), 0u);
    }
    EXPECT_TRUE(g_errors.empty());
}

// The byte at user[100] overwrites the footer. The block is still freed once in both passes, but
// the overrun is reported only when ReportErrors is set.
TEST_F(LeakTrackerTest, OverrunIsNoticedOnFreeAndReportedOnlyWithOption)
{
    for (LeakOptionSet options :
         {LeakOption::TrackingOn | LeakOption::ReportErrors, LeakOptionSet(LeakOption::TrackingOn)}) {
        g_errors.clear();
        CountingAllocator::Reset();
        Start(options);
        auto* user = static_cast<uint8_t*>(Allocate(100, {}));
        user[100] = 0; // one byte past the end
        tracker.FreeMem(user);
        EXPECT_EQ(CountingAllocator::frees[LeakBlockHeader::Of(user)], 1);
        EXPECT_EQ(g_errors,
                  options.Has(LeakOption::ReportErrors) ? std::vector<int>{kLeakOverrun} : std::vector<int>{});
    }
}

// The replacement free records the pointer instead of releasing it, so the header is still
// readable on the second free. The test releases it itself at the end.
TEST_F(LeakTrackerTest, SecondFreeIsReportedAndNeverHandedOnAgain)
{
    // The underlying free must not run twice; keep the block mapped by not releasing it for real.
    static std::vector<void*> released;
    tracker.Start({CountingAllocator::Get, [](void* p) { released.push_back(p); }, CountingAllocator::Realloc},
                  LeakOption::TrackingOn | LeakOption::ReportErrors, testing::ScriptedStack::Capture);
    tracker.Callbacks().multiFree = RecordError;
    void* user = Allocate(16, {});
    tracker.FreeMem(user);
    tracker.FreeMem(user);
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(g_errors, std::vector<int>{kLeakMultiFree});
    // A reallocation of a freed block is a second free too, and gives nothing.
    EXPECT_EQ(tracker.ReallocMem(user, 32, nullptr), nullptr);
    EXPECT_EQ(g_errors, (std::vector<int>{kLeakMultiFree, kLeakMultiFree}));
    EXPECT_TRUE(CountingAllocator::reallocs.empty());
    std::free(released[0]);
    released.clear();
}

// EXPECT_NO_THROW shows the free path keeps the handler's throw from leaving FreeMem.
TEST_F(LeakTrackerTest, HandlerThatThrowsIsContainedInTheFreePath)
{
    Start(LeakOption::TrackingOn | LeakOption::ReportErrors);
    tracker.Callbacks().overrun = ThrowingHandler;
    auto* user = static_cast<uint8_t*>(Allocate(8, {}));
    user[8] = 1;
    EXPECT_NO_THROW(tracker.FreeMem(user));
}

// The block has no header, so ReallocMem passes the user pointer itself to the underlying realloc.
// The result is untracked, and FreeMem frees it at its own address without touching the live
// count.
TEST_F(LeakTrackerTest, ForeignBlocksPassThroughUntouched)
{
    Start(LeakOption::TrackingOn);
    // Allocated before tracking began: no magic before it.
    void* foreign = std::malloc(24);
    void* grown = tracker.ReallocMem(foreign, 48, nullptr);
    EXPECT_EQ(CountingAllocator::reallocs, std::vector<void*>{foreign});
    EXPECT_FALSE(LeakTracker::Tracked(grown));
    tracker.FreeMem(grown);
    EXPECT_EQ(CountingAllocator::frees[grown], 1);
    EXPECT_EQ(tracker.LiveCount(), 0u);
}

// Growing from 10 to 5000 bytes keeps the contents, updates the header's size and keeps one live
// record.
TEST_F(LeakTrackerTest, ReallocationMovesTheRecordAndKeepsTheContents)
{
    Start(LeakOption::TrackingOn);
    auto* user = static_cast<uint8_t*>(Allocate(10, {testing::ReturnAfterCall(2)}));
    std::memcpy(user, "abcdefghij", 10);
    auto* grown = static_cast<uint8_t*>(tracker.ReallocMem(user, 5000, nullptr));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcdefghij", 10), 0);
    EXPECT_EQ(LeakBlockHeader::Of(grown)->size, 5000u);
    EXPECT_EQ(tracker.LiveCount(), 1u);
    tracker.FreeMem(grown);
    EXPECT_EQ(tracker.LiveCount(), 0u);
    // After tracking ends a tracked block still loses its header on the way out.
    CountingAllocator::Reset();
    // This block is made before EndTracking and blocks made after it are plain. Reallocating it
    // returns an untracked block and frees its old header once.
    void* late = Allocate(10, {});
    tracker.EndTracking();
    void* plain = Allocate(10, {});
    EXPECT_FALSE(LeakTracker::Tracked(plain));
    void* moved = tracker.ReallocMem(late, 20, nullptr);
    EXPECT_FALSE(LeakTracker::Tracked(moved));
    EXPECT_EQ(CountingAllocator::frees[LeakBlockHeader::Of(late)], 1);
    tracker.FreeMem(moved);
    tracker.FreeMem(plain);
}

TEST_F(LeakTrackerTest, TrackingOffPassesEverythingThrough)
{
    // With no options the request is exactly the user size, with no header or footer added.
    Start({});
    void* p = Allocate(100, {});
    EXPECT_EQ(CountingAllocator::requests, std::vector<size_t>{100});
    EXPECT_FALSE(LeakTracker::Tracked(p));
    tracker.FreeMem(p);
}

// What a thread allocates while inside the library is the library's: it is not recorded, on that
// thread only, for as long as the outermost scope lasts; freed later it goes back untouched.
TEST_F(LeakTrackerTest, TheLibrarysOwnAllocationsAreNotRecorded)
{
    // Thread blocks are started before any LibraryScope is used and ended with EndThreadBlocks at
    // the end of the test.
    ASSERT_TRUE(StartThreadBlocks());
    Start(LeakOption::TrackingOn);
    void* library = nullptr;
    void* nested = nullptr;
    void* otherThread = nullptr;
    {
        LibraryScope inside;
        library = Allocate(30, {});
        {
            LibraryScope again;
            nested = Allocate(40, {});
        }
        // Leaving the nested scope does not end exclusion while the outer scope is still open.
        void* afterNested = Allocate(50, {});
        EXPECT_FALSE(LeakTracker::Tracked(afterNested)) << "still inside the outer scope";
        tracker.FreeMem(afterNested);
        // The other thread allocates while this thread is inside the scope, and its block is still
        // tracked.
        std::thread([&] { otherThread = tracker.GetMem(60, nullptr); }).join();
    }
    void* program = Allocate(70, {});
    EXPECT_FALSE(LeakTracker::Tracked(library));
    EXPECT_FALSE(LeakTracker::Tracked(nested));
    EXPECT_TRUE(LeakTracker::Tracked(otherThread)) << "the scope marks only its own thread";
    EXPECT_TRUE(LeakTracker::Tracked(program));
    // Only the other thread's block and the one made after the scopes are on the list.
    EXPECT_EQ(tracker.LiveCount(), 2u);
    CountingAllocator::Reset();
    // Untracked blocks go back to the underlying free at their own addresses.
    for (void* p : {library, nested})
        tracker.FreeMem(p);
    EXPECT_EQ(CountingAllocator::frees[library], 1);
    EXPECT_EQ(CountingAllocator::frees[nested], 1);
    tracker.FreeMem(otherThread);
    tracker.FreeMem(program);
    EXPECT_EQ(tracker.LiveCount(), 0u);
    EXPECT_TRUE(g_errors.empty());
    EndThreadBlocks();
}

TEST_F(LeakTrackerTest, ListStaysWholeUnderConcurrentThreads)
{
    // The counting allocator is single-threaded: the C run time's own here.
    tracker.Start({std::malloc, std::free, std::realloc}, LeakOption::TrackingOn, nullptr);
    std::vector<std::thread> threads;
    // One vector per thread, so the threads never share a container, only the tracker.
    std::vector<void*> kept[4];
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // A single static shared by all threads. Only its address is passed as GetMem's
                // second argument.
                static int frame;
                // Sizes run from 0 to 63, so zero-size blocks are included. Every tenth block is
                // kept: 200 per thread, 800 in all.
                void* p = tracker.GetMem(size_t(i % 64), &frame);
                if (i % 10 == 0)
                    kept[t].push_back(p);
                else
                    tracker.FreeMem(p);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(tracker.LiveCount(), 800u);
    size_t forward = 0;
    LeakBlockHeader* last = nullptr;
    // The forward walk checks that each previous pointer names the header before it, so no link
    // was lost under the concurrent inserts and removals.
    for (LeakBlockHeader* h = tracker.Head(); h; h = h->next) {
        EXPECT_EQ(h->previous, last);
        last = h;
        ++forward;
    }
    EXPECT_EQ(forward, 800u);
    for (auto& list : kept)
        for (void* p : list)
            tracker.FreeMem(p);
    EXPECT_EQ(tracker.Head(), nullptr);
}

} // namespace
} // namespace scryer
