// The threads list against real threads: one that has exited is purged, a running one stays.
#include "crash_report/modules/ScryerThreadsList.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace scryer {
namespace {

// Thread body that ends at once; its exit code is never checked, only that the thread has ended.
DWORD WINAPI ReturnAtOnce(void*) { return 3; }

TEST(CrashThreadsListWin, PurgeRemovesAThreadThatHasExited)
{
    DWORD exitedId = 0;
    HANDLE exited = CreateThread(nullptr, 0, ReturnAtOnce, nullptr, 0, &exitedId);
    ASSERT_NE(exited, nullptr);
    // Waiting until the handle signals ensures the thread has exited before the purge, so its
    // record is certain to be dropped.
    ASSERT_EQ(WaitForSingleObject(exited, 10000), WAIT_OBJECT_0);
    HANDLE self = nullptr;
    // GetCurrentThread gives only a pseudo-handle, so it is duplicated into a real handle to this
    // thread for the record.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));

    TScryerThreadsList list;
    TScryerThreadRecord* running = list.AppendThreadRecord();
    running->threadId = GetCurrentThreadId();
    running->handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(self));
    TScryerThreadRecord* ended = list.AppendThreadRecord();
    ended->threadId = exitedId;
    ended->handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exited));

    list.PurgeEndedThreads();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items(0)->threadId, GetCurrentThreadId());
    // Only the current thread's record is left, so removing it empties the list.
    list.RemoveCurrentThread();
    EXPECT_EQ(list.Count(), 0u);
    CloseHandle(exited);
    CloseHandle(self);
}

} // namespace
} // namespace scryer
