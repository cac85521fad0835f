// Catch prediction on live frames: each scenario predicts at its throw site, then (where the
// program survives it) really throws, and the prediction must name the frame and clause that take
// the exception. Scenarios that must find no handler run on a bare thread, above which no test
// framework catches anything.
#include "crash_report/capture/PredictCatch.h"

#include "crash_report/base/ModuleSteps.h"
#include "crash_report/capture/HandlerRoutines.h"

#include "BareThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <typeinfo>

using namespace scryer;

namespace {

// Most scenarios throw Derived and expect a Base clause to take it; Other is thrown only by
// BoundaryLike and otherwise names a clause that must not match.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
struct Other {};

// What one scenario leaves behind. result and catchKind start at 0xFF so that a scenario that
// never reached PredictCatch cannot pass for a 0 or 1 answer; caughtBy records the number of the
// handler that really ran.
struct Observed {
    uint8_t result = 0xFF;
    uint8_t catchKind = 0xFF;
    CatchPrediction detail;
    int caughtBy = 0; // which handler really took it (0: not thrown or nothing)
    bool cleanedUp = false;
};

CatchQuery g_options; // Force, HandlingOptions, MainModuleCarriesLibrary of the next prediction

// Scenario functions are compared by address with the detail's FrameStart, so each scenario must
// stay its own non-inlined function.
uintptr_t Address(void (*function)(Observed&)) { return reinterpret_cast<uintptr_t>(function); }

// The throw site: predicts, then throws unless the scenario could not survive it.
template <class T> [[gnu::noinline]] void PredictThenThrow(T value, Observed& seen, bool doThrow = true)
{
    // Starts from the shared options, so a test sets Force, HandlingOptions or
    // MainModuleCarriesLibrary once before it calls its scenario.
    CatchQuery query = g_options;
    query.Thrown = &typeid(T);
    // The return address lies at the scenario's call to this function, inside the try range the
    // prediction must search first; noinline keeps this function a frame of its own below the
    // scenario.
    query.Address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    // This function's frame address gives the walk its starting stack position.
    query.StackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    seen.result = PredictCatch(query, seen.catchKind, &seen.detail);
    // Scenarios with no handler, or with a noexcept frame, pass false, because a real throw there
    // would end the process through std::terminate.
    if (doThrow)
        throw value;
}

[[gnu::noinline]] void CatchBase(Observed& seen)
{
    try {
        PredictThenThrow(Derived(), seen);
    } catch (Base&) {
        seen.caughtBy = 1;
    }
}

[[gnu::noinline]] void CatchAll(Observed& seen)
{
    try {
        PredictThenThrow(Derived(), seen);
    } catch (...) {
        seen.caughtBy = 2;
    }
}

[[gnu::noinline]] void OtherThenAll(Observed& seen)
{
    try {
        PredictThenThrow(Derived(), seen);
    } catch (Other&) {
        seen.caughtBy = 3;
    } catch (...) {
        seen.caughtBy = 4;
    }
}

[[gnu::noinline]] void CatchOtherOnly(Observed& seen)
{
    try {
        PredictThenThrow(Derived(), seen);
    } catch (Other&) {
        seen.caughtBy = 5;
    }
}

[[gnu::noinline]] void OuterCatchBase(Observed& seen)
{
    try {
        // CatchOtherOnly's clause does not match Derived, so the exception passes through that
        // frame to the const Base& clause here; only this frame counts as catching.
        CatchOtherOnly(seen);
    } catch (const Base&) {
        seen.caughtBy = 6;
    }
}

// Its destructor is the only unwinding work in CleanupOnly, which gives that frame a landing pad
// with cleanups but no clause.
struct Cleanup {
    Observed& seen;
    ~Cleanup() { seen.cleanedUp = true; }
};

[[gnu::noinline]] void CleanupOnly(Observed& seen)
{
    Cleanup cleanup{seen};
    PredictThenThrow(Derived(), seen);
}

[[gnu::noinline]] void CatchAllAboveCleanup(Observed& seen)
{
    try {
        CleanupOnly(seen);
    } catch (...) {
        seen.caughtBy = 7;
    }
}

// A throw escaping this noexcept function would terminate, so it only predicts; the catch-all in
// its caller must not be counted.
[[gnu::noinline]] void NoexceptMiddle(Observed& seen) noexcept { PredictThenThrow(Derived(), seen, false); }

[[gnu::noinline]] void CatchAllAboveNoexcept(Observed& seen)
{
    try {
        NoexceptMiddle(seen);
    } catch (...) {
        seen.caughtBy = 8;
    }
}

[[gnu::noinline]] void CatchConstBasePointer(Observed& seen)
{
    static Derived object;
    try {
        // The thrown type is Derived*, which the clause takes by a pointer conversion that adds
        // const, so CaughtAs is typeid(const Base*).
        PredictThenThrow(&object, seen);
    } catch (const Base*) {
        seen.caughtBy = 9;
    }
}

// Stand-ins for the thread wrapper's catch-all and an exception-to-error-code boundary.
[[gnu::noinline]] void ThreadWrapperLike(Observed& seen)
{
    try {
        PredictThenThrow(Derived(), seen);
    } catch (...) {
        seen.caughtBy = 10;
    }
}

[[gnu::noinline]] void BoundaryLike(Observed& seen)
{
    try {
        PredictThenThrow(Other(), seen);
    } catch (...) {
        seen.caughtBy = 11;
    }
}

// CatchBase may let other exceptions out, so the compiler keeps this handler.
[[gnu::noinline]] void CatchAllAboveCatchBase(Observed& seen)
{
    try {
        CatchBase(seen);
    } catch (...) {
        seen.caughtBy = 12;
    }
}

[[gnu::noinline]] void PredictWithoutHandler(Observed& seen) { PredictThenThrow(Derived(), seen, false); }

// RunOnBareThread takes a plain function and a void pointer, so the scenario and its Observed
// travel in a local Call, and the lambda, which captures nothing, converts to that function type.
// Call outlives the thread because RunOnBareThread waits for the thread to end.
void OnBareThread(void (*scenario)(Observed&), Observed& seen)
{
    struct Call {
        void (*scenario)(Observed&);
        Observed* seen;
    } call{scenario, &seen};
    RunOnBareThread(
        [](void* p) {
            auto* c = static_cast<Call*>(p);
            c->scenario(*c->seen);
        },
        &call);
}

class PredictCatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before each test so that every first prediction comes from the walk; the cache
        // test relies on its first throw being fresh.
        PredictionCache().Clear();
        // Resets Force and any options that an earlier test set.
        g_options = CatchQuery();
    }
};

TEST_F(PredictCatchTest, NamesTheFrameAndClauseThatReallyCatch)
{
    struct Row {
        const char* name;
        void (*scenario)(Observed&);
        uint8_t kind;
        const std::type_info* caughtAs;
        void (*frame)(Observed&);
        int caughtBy;
    };
    // These rows run on the test thread, where the framework's own handlers may lie further up;
    // each scenario's own clause is nearer, so the scenario is the frame named.
    const Row rows[] = {
        {"Derived under catch (Base&)", CatchBase, 2, &typeid(Base), CatchBase, 1},
        {"catch (...)", CatchAll, 1, nullptr, CatchAll, 2},
        {"a non-matching clause, then catch (...)", OtherThenAll, 1, nullptr, OtherThenAll, 4},
        {"an inner frame catching another type", OuterCatchBase, 2, &typeid(Base), OuterCatchBase, 6},
        {"a cleanup-only frame under a catch-all", CatchAllAboveCleanup, 1, nullptr, CatchAllAboveCleanup, 7},
        {"Derived* under catch (const Base*)", CatchConstBasePointer, 2, &typeid(const Base*), CatchConstBasePointer,
         9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Observed seen;
        row.scenario(seen);
        EXPECT_EQ(seen.caughtBy, row.caughtBy);
        // Result 1 with catchKind 0 is the answer for an ordinary handler, unlike the registered
        // wrapper (catchKind 2) and the boundary with its option (catchKind 1) further down.
        EXPECT_EQ(seen.result, 1);
        EXPECT_EQ(seen.catchKind, 0);
        EXPECT_EQ(seen.detail.Kind, row.kind);
        EXPECT_EQ(seen.detail.CaughtAs, row.caughtAs);
        EXPECT_EQ(seen.detail.FrameStart, Address(row.frame));
        EXPECT_NE(seen.detail.LandingPad, 0u);
        EXPECT_FALSE(seen.detail.FromCache);
    }
}

TEST_F(PredictCatchTest, NothingCatchesWithoutAHandlerOrPastANoexceptFrame)
{
    Observed alone;
    // On a bare thread nothing lies above the scenario, so the walk finds zero catching frames.
    OnBareThread(PredictWithoutHandler, alone);
    EXPECT_EQ(alone.result, 0);
    EXPECT_EQ(alone.detail.CatchingFrames, 0);

    Observed otherOnly;
    OnBareThread(
        [](Observed& seen) {
            CatchQuery none;
            none.Thrown = &typeid(Derived);
            uint8_t kind;
            // Only a clause for another type lies above: predicted through the walk alone.
            try {
                seen.result = PredictCatch(none, kind, &seen.detail);
            } catch (Other&) {
            }
        },
        otherOnly);
    EXPECT_EQ(otherOnly.result, 0);

    // The run-time would terminate at the noexcept frame, whatever lies above it.
    Observed noexceptBetween;
    // This runs on the test thread, so handlers really do lie above the noexcept frame.
    CatchAllAboveNoexcept(noexceptBetween);
    EXPECT_EQ(noexceptBetween.result, 0);
    EXPECT_EQ(noexceptBetween.detail.CatchingFrames, 0);
}

TEST_F(PredictCatchTest, CountsEveryCatchingFrameOnTheWay)
{
    Observed one;
    // Counting runs on bare threads so that no handler of the test framework adds to
    // CatchingFrames.
    OnBareThread(OuterCatchBase, one);
    EXPECT_EQ(one.caughtBy, 6);
    EXPECT_EQ(one.detail.CatchingFrames, 1); // the inner catch (Other&) does not count

    Observed two;
    // CatchBase takes the exception, yet the catch-all above it also counts: CatchingFrames covers
    // every frame on the way whose clause could take the type, while FrameStart names the nearest.
    OnBareThread(CatchAllAboveCatchBase, two);
    EXPECT_EQ(two.caughtBy, 1);
    EXPECT_EQ(two.detail.CatchingFrames, 2);
    EXPECT_EQ(two.detail.FrameStart, Address(CatchBase)); // the first one is named
}

TEST_F(PredictCatchTest, TheThreadWrappersCatchAllAloneDoesNotCount)
{
    // Once registered, this catch-all still really catches (caughtBy 10), but the prediction
    // answers 0 with catchKind 2, and FrameStart still names the function.
    RegisterThreadStartHandler(reinterpret_cast<const void*>(&ThreadWrapperLike));
    Observed seen;
    ThreadWrapperLike(seen);
    EXPECT_EQ(seen.caughtBy, 10);
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(seen.catchKind, 2);
    EXPECT_EQ(seen.detail.FrameStart, Address(ThreadWrapperLike));
}

TEST_F(PredictCatchTest, ABoundaryIsHandledByTheLibraryOnlyWithItsOption)
{
    // A registered boundary on its own still counts as caught, with detail Kind 3.
    RegisterCatchBoundary(reinterpret_cast<const void*>(&BoundaryLike));
    Observed plain;
    BoundaryLike(plain);
    EXPECT_EQ(plain.result, 1);
    EXPECT_EQ(plain.catchKind, 0);
    EXPECT_EQ(plain.detail.Kind, 3);

    // With HandleSafecall the same boundary is answered as not caught, with catchKind 1.
    g_options.HandlingOptions = HandlingOption::HandleSafecall;
    Observed reported;
    BoundaryLike(reported);
    EXPECT_EQ(reported.result, 0);
    EXPECT_EQ(reported.catchKind, 1);
    EXPECT_TRUE(reported.detail.FromCache); // the options apply after the cache
}

TEST_F(PredictCatchTest, ForceAndAMainModuleWithTheLibraryCountAsCaught)
{
    // Force turns the no-handler answer of PredictWithoutHandler into caught.
    g_options.Force = true;
    Observed forced;
    OnBareThread(PredictWithoutHandler, forced);
    EXPECT_EQ(forced.result, 1);

    // Reset so that Force does not carry over into the MainModuleCarriesLibrary case.
    g_options = CatchQuery();
    g_options.MainModuleCarriesLibrary = true;
    Observed hosted;
    OnBareThread(PredictWithoutHandler, hosted);
    EXPECT_EQ(hosted.result, 1);
}

// During the module's start, a single catching frame is taken for the loader's own.
Observed g_duringStart[2];
// Module steps that throw and catch inside their own scenarios while ModuleSteps runs: CatchAll
// gives one catching frame and CatchAllAboveCatchBase gives two.
bool OneCatchingFrame()
{
    CatchAll(g_duringStart[0]);
    return true;
}
bool TwoCatchingFrames()
{
    CatchAllAboveCatchBase(g_duringStart[1]);
    return true;
}

TEST_F(PredictCatchTest, WhileTheModuleLoadsASingleCatchingFrameIsTheLoaders)
{
    static const ModuleStep steps[] = {{OneCatchingFrame, nullptr}, {TwoCatchingFrames, nullptr}};
    // Runs both steps on a bare thread; the lambda ignores its Observed, because the results land
    // in g_duringStart.
    OnBareThread([](Observed&) { ModuleSteps(steps, 2).Start(); }, g_duringStart[0]);
    EXPECT_EQ(g_duringStart[0].caughtBy, 2);
    EXPECT_EQ(g_duringStart[0].detail.CatchingFrames, 1);
    // The lone catch-all is taken for the loader's own handler, so the result is 0 even though
    // CatchAll really caught the exception; with two catching frames the answer stays caught.
    EXPECT_EQ(g_duringStart[0].result, 0);
    EXPECT_EQ(g_duringStart[1].detail.CatchingFrames, 2);
    EXPECT_EQ(g_duringStart[1].result, 1);

    // The same frame outside the start.
    Observed later;
    OnBareThread(CatchAll, later);
    EXPECT_EQ(later.result, 1);
}

TEST_F(PredictCatchTest, TheSecondIdenticalThrowComesFromTheCache)
{
    Observed first, second;
    // Both passes throw the same type from the same call in the loop, so they build the same cache
    // key and the second is answered from the cache with the same detail.
    for (Observed* seen : {&first, &second})
        CatchBase(*seen);
    EXPECT_FALSE(first.detail.FromCache);
    EXPECT_TRUE(second.detail.FromCache);
    EXPECT_EQ(second.detail.Kind, 2);
    EXPECT_EQ(second.detail.CaughtAs, &typeid(Base));
    EXPECT_EQ(second.result, 1);
}

TEST(CatchPredictionCache, KeepsTheLastTenAndDropsTheOldest)
{
    CatchPredictionCache cache;
    CatchWalk walk;
    // Eleven stores with distinct third key parts; CatchingFrames carries i, so a later lookup
    // shows which store it found.
    for (uintptr_t i = 0; i < 11; ++i) {
        walk.CatchingFrames = uint16_t(i);
        cache.Store({&typeid(int), 0x401000, 0x1000 + i}, walk);
    }
    EXPECT_EQ(cache.Count(), 10);
    // The first store, with key part 0x1000, was dropped when the eleventh came in.
    EXPECT_FALSE(cache.Lookup({&typeid(int), 0x401000, 0x1000}, walk));
    ASSERT_TRUE(cache.Lookup({&typeid(int), 0x401000, 0x1001}, walk));
    EXPECT_EQ(walk.CatchingFrames, 1);
    ASSERT_TRUE(cache.Lookup({&typeid(int), 0x401000, 0x100A}, walk));
    EXPECT_EQ(walk.CatchingFrames, 10);
    // Every part of the key counts.
    EXPECT_FALSE(cache.Lookup({&typeid(long), 0x401000, 0x1001}, walk));
    EXPECT_FALSE(cache.Lookup({&typeid(int), 0x401001, 0x1001}, walk));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
}

TEST(HandlerRoutines, IsNearAddressBelow65Bytes)
{
    // Near means a distance of at most 64 bytes either way: 0x1040 - 0x1000 = 64 is near, 0x1041 -
    // 0x1000 = 65 is not, and equal addresses are near.
    EXPECT_TRUE(IsNearAddress(0x1000, 0x1040));
    EXPECT_TRUE(IsNearAddress(0x1040, 0x1000));
    EXPECT_FALSE(IsNearAddress(0x1000, 0x1041));
    EXPECT_FALSE(IsNearAddress(0x1041, 0x1000));
    EXPECT_TRUE(IsNearAddress(5, 5));
}

} // namespace
