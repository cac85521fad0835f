// The library's leak callbacks: leaks located frame by frame (those without a source line for
// their first frame left out), the one EMemoryLeak report, the state freed after it, the errors
// recorded on the free path and reported later, and the options file.
#include "LeakFixture.h"

#include "crash_report/base/EmergencyMemory.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/leaks/LeakCallbacks.h"
#include "crash_report/leaks/LeakDispatch.h"
#include "crash_report/leaks/LeakOptionsFile.h"
#include "crash_report/modules/debuginfo/TSLLookupSource.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportTextStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace scryer {
namespace {

using testing::FakeAddressSpace;
using testing::FakeModuleRecords;
using testing::ReturnAfterCall;

// Equal to the fixture's code module, so every call site the fixture plants at ReturnAfterCall(n)
// falls inside this module and resolves to a line through LinedSource.
constexpr uint32_t kLinedModule = testing::kCodeModule; // its code has source lines
constexpr uint32_t kBareModule = 0x00600000;            // exports only
constexpr uint32_t kBareCode = 0x00601000;

// Every address of the lined module's code is in "Leaky.cpp", procedure "Make", line = offset / 8.
class LinedSource final : public TSLLookupSource {
public:
    // The zeroed 0x6000-byte image covers the fixture's code: kCode sits at offset 0x1000 and ends
    // at offset 0x5000 (0x1000 + kCodeSize 0x4000).
    LinedSource()
        : TSLLookupSource(
              std::make_shared<TBufferModuleImage>(kLinedModule, "leaky.dll", std::vector<uint8_t>(0x6000)))
    {
    }
    // Both report loaded at once, so lookups never need a file on disk.
    bool Load() override { return true; }
    bool IsLoaded() const override { return true; }

protected:
    std::string UnitAt(uint32_t) const override { return "Leaky"; }
    // The whole module offset is returned as the byte offset, so "Make" is treated as starting at
    // the module's base.
    std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const override
    {
        byteOffset = offset;
        return "Make";
    }
    // Example: ReturnAfterCall(1) - 5 is 0x00401108, offset 0x1108, so the line is 0x1108 / 8 =
    // 545.
    int32_t LineAt(uint32_t offset, uint32_t&) const override { return int32_t(offset / 8); }
    std::string SourceFileAt(uint32_t) const override { return "Leaky.cpp"; }
};

struct Lookups {
    // Set by the fixture's constructor before any report runs; the views below keep no state and
    // forward every call through these pointers.
    static inline FakeAddressSpace* memory;
    static inline FakeModuleRecords* modules;
    // The report owns what it is given: hand over wrappers around the fixture's objects.
    struct MemoryView final : IAddressSpace {
        bool Readable(uint32_t a, uint32_t c) override { return memory->Readable(a, c); }
        bool Read(uint32_t a, void* t, uint32_t c) override { return memory->Read(a, t, c); }
        uint32_t ModuleAt(uint32_t a) override { return memory->ModuleAt(a); }
    };
    struct ModulesView final : IModuleRecords {
        TScryerModuleInfo* Record(uint32_t h) override { return modules->Record(h); }
        std::string FileName(uint32_t h) override { return modules->FileName(h); }
    };
    static void Open(std::unique_ptr<IAddressSpace>& m, std::unique_ptr<IModuleRecords>& r)
    {
        m = std::make_unique<MemoryView>();
        r = std::make_unique<ModulesView>();
    }
};

// A copy of each request; the frames are copied out because the report's stack is released after
// the dispatch (CurrentLeakReport().stack is null afterwards).
struct Dispatched {
    std::string className, message;
    uint32_t address;
    std::vector<StackEntry> frames;
};
std::vector<Dispatched> g_dispatched;
void Capture(const LeakDispatchRequest& r)
{
    Dispatched d{r.className, r.message, r.address, {}};
    if (r.stack)
        for (const auto& e : *r.stack)
            d.frames.push_back(*e);
    g_dispatched.push_back(std::move(d));
}

// LeakFixture is built first, so the code is mapped and the call bytes are planted before this
// constructor maps the bare module and registers both modules.
class LeakCallbacksTest : public ::testing::Test, public testing::LeakFixture {
protected:
    LeakCallbacksTest()
    {
        g_dispatched.clear();
        memory.Map(kBareCode, 0x1000, true, kBareModule);
        TScryerModuleInfo& lined = modules.Add(kLinedModule, "C:\\app\\leaky.dll");
        lined.debugSource = std::make_unique<LinedSource>();
        lined.options = std::make_unique<TScryerModuleOptions>();
        // AssemblerAndCpu is set here so the first test can see the leak report take it out.
        lined.options->SetReportSections(ReportSection::ModulesAndProcesses | ReportSection::AssemblerAndCpu);
        TScryerModuleInfo& bare = modules.Add(kBareModule, "C:\\app\\bare.dll");
        auto function = std::make_unique<TScryerFunctionInfo>();
        function->address = kBareCode;
        function->name = "Bare.Allocate";
        // One function spanning the whole 0x1000 bytes of bare code, so every Bare(offset) names
        // Bare.Allocate but has no source line.
        function->size = 0x1000;
        bare.functions->Add(std::move(function));
        Lookups::memory = &memory;
        Lookups::modules = &modules;
        SetLeakLookupFactory(Lookups::Open);
        SetLeakDispatch(Capture);
        SetHandlingActive(true);
        InstallLeakCallbacks(tracker, kLinedModule);
    }
    // Clears the factory and dispatch so no hook keeps pointing at this fixture's objects or at
    // Capture after the test.
    ~LeakCallbacksTest() override
    {
        SetLeakLookupFactory(nullptr);
        SetLeakDispatch(nullptr);
        SetHandlingActive(false);
    }
    static uint32_t Bare(uint32_t offset) { return kBareCode + offset; }

    FakeModuleRecords modules;
};

// Both leaks share every frame, so they fold into one report: size 120 + 80 = 200, count 2, and
// the shared first frame becomes the report's address.
TEST_F(LeakCallbacksTest, SameFirstFrameKeepsTheAddressAndTheTotals)
{
    const uint32_t first = ReturnAfterCall(1) - 5;
    const uint32_t frames[] = {first, ReturnAfterCall(2) - 5, Bare(0x10), 0};
    Internal_ResetLeaks();
    Internal_AddLeak("Data", 120, 1, frames, 4);
    // The name is longer than kMaxLeakDescription and is cut to that length in the second leak's
    // first frame (frames[3]).
    Internal_AddLeak("TWidgetWithAVeryLongNameThatGoesOnAndOnPastTheSixtyFourCharacterLimitOfTheList", 80, 1, frames,
                     4);
    Internal_ShowLeaks();
    ASSERT_EQ(g_dispatched.size(), 1u);
    const Dispatched& d = g_dispatched[0];
    EXPECT_EQ(d.className, "EMemoryLeak");
    EXPECT_EQ(d.message, "Memory Leak: Total size=200 - Count=2");
    EXPECT_EQ(d.address, first);
    // Each leak gives three frames (the trailing 0 is dropped), so the two leaks make 6; frames[2]
    // is Bare(0x10).
    ASSERT_EQ(d.frames.size(), 6u); // the exported procedure is kept (kind 3) after a line
    EXPECT_EQ(d.frames[0].kind, 4);
    EXPECT_EQ(d.frames[0].address, first);
    EXPECT_EQ(d.frames[0].leak, 1);
    EXPECT_EQ(d.frames[0].leakSize, 120);
    EXPECT_EQ(d.frames[0].leakCount, 1);
    EXPECT_EQ(d.frames[2].kind, 3);
    EXPECT_EQ(d.frames[3].leakType.size(), kMaxLeakDescription);
    // No assembler or CPU section in a leak report.
    EXPECT_EQ(modules.Record(kLinedModule)->options->ReportSections(), ReportSection::ModulesAndProcesses);
    EXPECT_FALSE(CurrentLeakReport().libraryInitialized);
    EXPECT_EQ(CurrentLeakReport().stack, nullptr);
}

// The first leak's first frame is in no module, so its 1000 bytes and 7 blocks are dropped: totals
// are 10 + 20 = 30 and 1 + 2 = 3.
TEST_F(LeakCallbacksTest, LeakWithoutALineFirstIsNeitherReportedNorCounted)
{
    const uint32_t noLine[] = {0x7FFF0000 /* no module */, Bare(0x20), ReturnAfterCall(3) - 5};
    const uint32_t other[] = {ReturnAfterCall(4) - 5};
    const uint32_t another[] = {ReturnAfterCall(5) - 5};
    Internal_ResetLeaks();
    Internal_AddLeak("Data", 1000, 7, noLine, 3);
    Internal_AddLeak("Data", 10, 1, other, 1);
    Internal_AddLeak("Data", 20, 2, another, 1);
    Internal_ShowLeaks();
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].message, "Memory Leak: Total size=30 - Count=3");
    EXPECT_EQ(g_dispatched[0].address, 0u); // first frames differ
    EXPECT_EQ(g_dispatched[0].frames.size(), 2u);
}

// Runs twice: once with no leaks at all and once with a single leak whose only frame (Bare(4)) has
// no line; both end with nothing dispatched and all the report state freed.
TEST_F(LeakCallbacksTest, NoLeaksDispatchNothingAndStillFreeTheState)
{
    for (bool onlyUnlined : {false, true}) {
        g_dispatched.clear();
        Internal_ResetLeaks();
        EXPECT_TRUE(CurrentLeakReport().libraryInitialized);
        EXPECT_NE(EmergencyMemory(), nullptr); // the library had shut down: made again
        // Stored report text that Internal_ShowLeaks must clear as well.
        KeepReportText("header", "an earlier report");
        if (onlyUnlined) {
            const uint32_t frames[] = {Bare(4)};
            Internal_AddLeak("Data", 10, 1, frames, 1);
        }
        Internal_ShowLeaks();
        EXPECT_TRUE(g_dispatched.empty());
        EXPECT_FALSE(CurrentLeakReport().libraryInitialized);
        EXPECT_EQ(CurrentLeakReport().memory, nullptr);
        EXPECT_EQ(CurrentLeakReport().modules, nullptr);
        EXPECT_FALSE(RawStackSnapshotsStarted()); // ended again (never started off Windows)
        EXPECT_EQ(EmergencyMemory(), nullptr);
        EXPECT_TRUE(CurrentReportTexts().reportText.empty());
    }
}

TEST_F(LeakCallbacksTest, InactiveHandlingReportsNothing)
{
    SetHandlingActive(false);
    const uint32_t frames[] = {ReturnAfterCall(1) - 5};
    Internal_ResetLeaks();
    Internal_AddLeak("Data", 10, 1, frames, 1);
    Internal_ShowLeaks();
    EXPECT_TRUE(g_dispatched.empty());
}

TEST_F(LeakCallbacksTest, TrackerToReportEndToEnd)
{
    // a and b share their first word ReturnAfterCall(7), so they fold into one leak of 100 bytes
    // in 2 blocks; c is a second leak of 30; the freed overrun block is not a leak, which gives a
    // total of 130 in 3.
    Start(LeakOption::TrackingOn | LeakOption::ReportErrors);
    void* a = Allocate(50, {ReturnAfterCall(7), ReturnAfterCall(8)});
    void* b = Allocate(50, {ReturnAfterCall(7), ReturnAfterCall(9)});
    void* c = Allocate(30, {ReturnAfterCall(12)});
    auto* overrun = static_cast<uint8_t*>(Allocate(4, {ReturnAfterCall(13)}));
    // Writes one byte past the 4 bytes that were asked for.
    overrun[4] = 0;
    tracker.FreeMem(overrun); // noticed, not raised
    EXPECT_EQ(PendingLeakErrors(kLeakOverrun), 1u);
    EXPECT_TRUE(g_dispatched.empty());
    // The pending overrun is dispatched first, then the leak report, and the pending count falls
    // back to 0.
    StopLeakTracking(tracker, memory, rules);
    ASSERT_EQ(g_dispatched.size(), 2u);
    EXPECT_EQ(g_dispatched[0].className, "EMemoryOverrun");
    EXPECT_EQ(g_dispatched[0].message, "Memory Overrun leak.");
    EXPECT_EQ(g_dispatched[1].message, "Memory Leak: Total size=130 - Count=3");
    std::vector<std::pair<int32_t, int32_t>> heads; // size and count of each leak's first frame
    for (const StackEntry& e : g_dispatched[1].frames)
        if (e.raisingFrame)
            heads.emplace_back(e.leakSize, e.leakCount);
    EXPECT_EQ(heads, (std::vector<std::pair<int32_t, int32_t>>{{100, 2}, {30, 1}}));
    EXPECT_EQ(PendingLeakErrors(kLeakOverrun), 0u);
    // The tracked blocks came from std::malloc through CountingAllocator, so each is freed from
    // its header; ForgetAll then drops the tracker's records of them.
    for (void* p : {a, b, c})
        std::free(LeakBlockHeader::Of(p));
    tracker.ForgetAll();
}

// Two errors of the same kind are recorded but reported once; the second ReportPendingLeakErrors
// finds nothing pending.
TEST_F(LeakCallbacksTest, SecondFreeIsReportedOnceAtTheSafePoint)
{
    Internal_LeakError(kLeakMultiFree);
    Internal_LeakError(kLeakMultiFree);
    ReportPendingLeakErrors();
    ReportPendingLeakErrors();
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].className, "EMultiFree");
    EXPECT_EQ(g_dispatched[0].message, "Multi Free memory leak.");
}

TEST_F(LeakCallbacksTest, OptionsFileIsNewUnguessableReadBackAndDeleted)
{
    TScryerModuleOptions written;
    const ReportSectionSet sections =
        ReportSection::CountRepeats | ReportSection::AskStepsToReproduce | ReportSection::DropLogOfOtherVersion;
    written.SetReportSections(sections);
    written.SetTerminateAction(0);
    ASSERT_TRUE(WriteLeakOptionsFile(written, kLinedModule));
    const std::string path = LeakOptionsFilePath();
    const std::string name = FileNameOf(path);
    char prefix[32];
    // Expected name: eight hex digits of the process number, eight of the module, a dash, then 16
    // characters and a 4-character ending.
    std::snprintf(prefix, sizeof prefix, "%08X%08X-", unsigned(CurrentProcessNumber()), unsigned(kLinedModule));
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(prefix).size() + 16 + 4);
    EXPECT_FALSE(CreateExclusiveFile(path, "squatter")); // an existing file is never taken over
    // Names differ when only the last argument differs.
    EXPECT_NE(LeakOptionsFileName("T", 1, 2, 3), LeakOptionsFileName("T", 1, 2, 4));

    Internal_ResetLeaks(); // reads the file into the module's options
    EXPECT_EQ(modules.Record(kLinedModule)->options->ReportSections(), sections);
    Internal_ShowLeaks();
    // The end hook deletes the file and empties the stored path.
    tracker.Callbacks().endHook();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_STREQ(LeakOptionsFilePath(), "");
}

} // namespace
} // namespace scryer
