// The portable side of thread tracking: how much of a resumer's stack is kept, how a thread is
// classed, and that the list judges a thread by the library's own handle, not the creator's.
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/modules/ScryerThreadsList.h"

#include <gtest/gtest.h>

#include <set>

using namespace scryer;

namespace {

TEST(ThreadTracking, ResumerStackLengthRunsFromThePositionUpToTheTopWithinTheLimit)
{
    struct Case {
        uintptr_t position, top;
        size_t length;
    };
    const Case cases[] = {
        {0x1000, 0x1000, 0},                                             // nothing above the position
        {0x2000, 0x1000, 0},                                             // a top below: no range
        {0x1000, 0x1010, 0x10},                                          // a short stack, whole
        {0x10000, 0x10000 + kResumerStackLimit, kResumerStackLimit},     // exactly the limit
        {0x10000, 0x10000 + kResumerStackLimit + 1, kResumerStackLimit}, // cut at the limit
        {0x10000, 0x10000 + 1024 * 1024, kResumerStackLimit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResumerStackLength(c.position, c.top), c.length) << std::hex << c.position << " " << c.top;
    EXPECT_EQ(kResumerStackLimit, 102400u);
}

TEST(ThreadTracking, ThreadsWithAnObjectOfTheThreadClassAreTheLibrarysTheOthersTheSystems)
{
    TScryerThreadRecord plain;
    plain.threadId = 77;
    TScryerThreadRecord object = plain;
    int thread = 0;
    object.threadObject = &thread;
    EXPECT_FALSE(IsLibraryThread(plain));
    EXPECT_TRUE(IsLibraryThread(object));
    TScryerThreadRecord unknown; // id 0 never matches an unset main thread
    EXPECT_FALSE(IsMainThreadRecord(unknown));
}

std::set<uint32_t> gEnded;

TEST(ThreadTracking, PurgeAsksAboutTheLibrarysOwnHandleWhenTheRecordHasOne)
{
    TScryerThreadsList list({[](uint32_t handle) { return gEnded.count(handle) > 0; }, [] { return 1u; }});
    const auto fakeHandle = [](uintptr_t value) {
        return std::shared_ptr<void>(reinterpret_cast<void*>(value), [](void*) {});
    };
    // The creator closed handle 0x10 (it reads as ended); the own duplicate 0x20 lives on.
    gEnded = {0x10, 0x30};
    TScryerThreadRecord* living = list.AppendThreadRecord();
    living->threadId = 5;
    living->handle = 0x10;
    living->ownHandle = fakeHandle(0x20);
    // The purge skips the record just before a deleted one: a spacer lets it judge the first.
    list.AppendThreadRecord()->threadId = 6;
    TScryerThreadRecord* ended = list.AppendThreadRecord();
    ended->threadId = 7;
    ended->handle = 0x99;
    ended->ownHandle = fakeHandle(0x30);
    list.Items(1)->handle = 0x40;

    EXPECT_EQ(living->LiveHandle(), 0x20u);
    list.PurgeEndedThreads();
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items(0)->threadId, 5u);
    EXPECT_EQ(list.Items(1)->threadId, 6u);
}

} // namespace
