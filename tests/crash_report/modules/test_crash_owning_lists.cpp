// The owning lists: what freeing a record frees, simple copies of the threads list, purges and the
// once-per-thread mark, with the thread system injected.
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerProcessesList.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/modules/ScryerThreadsList.h"

#include <gtest/gtest.h>

#include <set>

namespace scryer {
namespace {

// The spy destructors bump these counters; the module test resets them first because gtest may run
// other tests before it.
int gFreedOptions = 0;
int gFreedSources = 0;

// SpyOptions counts its own destruction, so a test can see when a module record frees its options.
struct SpyOptions : TScryerModuleOptions {
    ~SpyOptions() override { ++gFreedOptions; }
};

// SpySource always reports itself loaded and never locates anything; only its destructor matters
// to these tests.
struct SpySource : TSLDebugInfoSource {
    SpySource() : TSLDebugInfoSource(nullptr) {}
    ~SpySource() override { ++gFreedSources; }
    bool Load() override { return true; }
    bool IsLoaded() const override { return true; }
    bool LocationAt(uint32_t, TSLLocationInfo&) const override { return false; }
};

// The record owns every optional part: functions, options, debug source and debug data. Deleting
// it therefore exercises each owned pointer at once.
std::unique_ptr<TScryerModuleInfo> ModuleWithEverything(uint32_t handle)
{
    auto module = std::make_unique<TScryerModuleInfo>();
    module->handle = handle;
    module->functions = std::make_unique<TScryerFunctionsList>();
    module->functions->Add(std::make_unique<TScryerFunctionInfo>());
    module->options = std::make_unique<SpyOptions>();
    module->debugSource = std::make_unique<SpySource>();
    module->debugData = std::make_unique<TCompiledDebugData>(std::vector<uint8_t>(16), uint16_t(6014));
    return module;
}

TEST(CrashOwningLists, DeletingAModuleFreesItsOptionsAndDebugSource)
{
    gFreedOptions = gFreedSources = 0;
    {
        TScryerModulesList modules;
        modules.Add(ModuleWithEverything(0x400000));
        modules.Add(ModuleWithEverything(0x10000000));
        // Delete(0) frees the first record's options and source immediately and shifts the second
        // record down to index 0; Items past the end then gives nullptr.
        modules.Delete(0);
        EXPECT_EQ(gFreedOptions, 1);
        EXPECT_EQ(gFreedSources, 1);
        ASSERT_EQ(modules.Count(), 1u);
        EXPECT_EQ(modules.Items(0)->handle, 0x10000000u);
        EXPECT_EQ(modules.Items(1), nullptr);
    }
    // Leaving the scope destroys the list, which frees the remaining record, so each count reaches
    // 2.
    EXPECT_EQ(gFreedOptions, 2); // the destructor clears
    EXPECT_EQ(gFreedSources, 2);
}

TEST(CrashOwningLists, PlainListsOwnTheirRecords)
{
    TScryerStackList stack;
    stack.Add(std::make_unique<StackEntry>())->address = 0x401000;
    TScryerProcessesList processes;
    processes.Add(std::make_unique<TScryerProcessInfo>())->processId = 4;
    stack.Clear();
    processes.Delete(5); // out of range: nothing happens
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(processes.Count(), 1u);
}

// Injected thread system: ended handles and the calling thread's id are the test's to set.
std::set<uint32_t> gEndedHandles;
// This is the id the fake system reports as the calling thread; tests set it before
// RemoveCurrentThread or MarkThreadReported.
uint32_t gCurrentThread = 0;

// The first callback answers whether a handle has ended: handle 0 or any handle in gEndedHandles.
// The second returns gCurrentThread. Both read globals, so a test that fills gEndedHandles clears
// it again at its end.
TThreadSystem FakeSystem()
{
    return {[](uint32_t handle) { return handle == 0 || gEndedHandles.count(handle) > 0; },
            [] { return gCurrentThread; }};
}

// AddThread returns the appended record, so callers can set further fields such as threadObject in
// one line.
TScryerThreadRecord* AddThread(TScryerThreadsList& list, uint32_t id, uint32_t handle)
{
    TScryerThreadRecord* record = list.AppendThreadRecord();
    record->threadId = id;
    record->handle = handle;
    return record;
}

TEST(CrashThreadsList, NewRecordsAreZeroedWithUnknownPriority)
{
    TScryerThreadsList list(FakeSystem());
    // NewThreadRecord is static and makes a record that belongs to no list, so the list's count
    // stays 0 until AppendThreadRecord.
    const auto alone = TScryerThreadsList::NewThreadRecord();
    EXPECT_EQ(alone->priority, kUnknownThreadPriority);
    EXPECT_EQ(alone->threadId, 0u);
    EXPECT_FALSE(alone->callerStack);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.AppendThreadRecord()->priority, kUnknownThreadPriority);
    EXPECT_EQ(list.Count(), 1u);
}

TEST(CrashThreadsList, SimpleCopyFreesItsRecordsButNotTheSharedCallerStacks)
{
    int freedStacks = 0;
    TScryerThreadsList live(FakeSystem());
    TScryerThreadRecord* record = AddThread(live, 1, 10);
    record->callerStack =
        std::shared_ptr<const std::vector<uint8_t>>(new std::vector<uint8_t>(64), [&](const std::vector<uint8_t>* p) {
            ++freedStacks;
            delete p;
        });
    record->callerStackLength = 64;
    {
        // Building a list from a pointer to another list makes a copy whose records share each
        // callerStack through the shared_ptr.
        TScryerThreadsList copy(&live);
        EXPECT_TRUE(copy.IsCopy());
        EXPECT_FALSE(live.IsCopy());
        ASSERT_EQ(copy.Count(), 1u);
        EXPECT_EQ(copy.Items(0)->callerStack, record->callerStack);
        // The resume hook replaces the live record's stack while the copy still reads the old one.
        record->callerStack.reset();
        EXPECT_EQ(freedStacks, 0);
        EXPECT_EQ(copy.Items(0)->callerStack->size(), 64u);
    }
    // Destroying the copy drops the last reference, so the stack is freed only then, while the
    // live list keeps its own record.
    EXPECT_EQ(freedStacks, 1);
    EXPECT_EQ(live.Count(), 1u);
    // A null source list gives an ordinary list that is not a copy.
    TScryerThreadsList empty(static_cast<TScryerThreadsList*>(nullptr));
    EXPECT_FALSE(empty.IsCopy());
}

TEST(CrashThreadsList, IndexOfSearchesReturnTheLastMatch)
{
    TScryerThreadsList list(FakeSystem());
    int object = 0;
    AddThread(list, 7, 70)->threadObject = &object;
    AddThread(list, 8, 80);
    AddThread(list, 7, 70)->threadObject = &object;
    AddThread(list, 9, 90);
    // Ids 7 sit at indices 0 and 2, and every search returns 2, the later match; keys not present
    // give -1.
    EXPECT_EQ(list.IndexOfThreadId(7), 2);
    EXPECT_EQ(list.IndexOfHandle(70), 2);
    EXPECT_EQ(list.IndexOfThreadObject(&object), 2);
    EXPECT_EQ(list.IndexOfThreadId(5), -1);
    EXPECT_EQ(list.IndexOfHandle(5), -1);
    int other = 0;
    EXPECT_EQ(list.IndexOfThreadObject(&other), -1);
}

TEST(CrashThreadsList, AdjacentEndedThreadsGoOverTwoPurges)
{
    TScryerThreadsList list(FakeSystem());
    gEndedHandles = {20, 30};
    AddThread(list, 1, 10);
    AddThread(list, 2, 20);
    AddThread(list, 3, 30);
    // Ended handles 20 and 30 sit next to each other, and one purge removes only one of them, the
    // later id 3. The second purge then removes id 2.
    list.PurgeEndedThreads();
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items(1)->threadId, 2u);
    list.PurgeEndedThreads();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items(0)->threadId, 1u);

    // The fake treats handle 0 as ended, so the purge drops this new record and the count returns
    // to 1.
    AddThread(list, 4, 0); // an invalid handle counts as ended
    list.PurgeEndedThreads();
    EXPECT_EQ(list.Count(), 1u);
    gEndedHandles.clear();
}

TEST(CrashThreadsList, RemoveCurrentThreadDeletesOnlyTheCallersRecord)
{
    TScryerThreadsList list(FakeSystem());
    AddThread(list, 1, 10);
    AddThread(list, 2, 20);
    // Only the record whose id equals the calling thread's is deleted; id 99 matches no record, so
    // the second call removes nothing.
    gCurrentThread = 2;
    list.RemoveCurrentThread();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items(0)->threadId, 1u);
    gCurrentThread = 99;
    list.RemoveCurrentThread();
    EXPECT_EQ(list.Count(), 1u);
}

TEST(CrashThreadsList, MarkThreadReportedOncePerThreadOnlyWhenAsked)
{
    TScryerThreadsList list(FakeSystem());
    AddThread(list, 5, 50);
    gCurrentThread = 5;
    const HandlingOptionSet once = HandlingOption::ReportHandledExceptions;
    // With no options, MarkThreadReported returns false. With ReportHandledExceptions, it returns
    // true only on a thread's first call, even with other options added. Later calls return false
    // and reported stays 1, and a thread with no record also gives false.
    EXPECT_FALSE(list.MarkThreadReported({}));
    EXPECT_TRUE(list.MarkThreadReported(once | HandlingOption::SuspendLibraryThreads));
    EXPECT_FALSE(list.MarkThreadReported(once));
    EXPECT_EQ(list.Items(0)->reported, 1);
    gCurrentThread = 6; // no record
    EXPECT_FALSE(list.MarkThreadReported(once));
}

} // namespace
} // namespace scryer
