/*
 * Mirrors other modules' reports of thread creation, resumption and exit in this module's
 * tracked-thread list. Each export first checks that tracking runs and that the sent record can be
 * read whole. It then changes the list under the list's write lock and swallows any exception, so
 * nothing leaves into the calling module.
 */
#include "crash_report/engine/ThreadExports_win.h"

#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/ThreadHooks_win.h"
#include "crash_report/capture/ThreadTracking.h"

#include <windows.h>

namespace scryer {
namespace {

// A record another module sent: readable in whole, or ignored.
bool ReadRecord(const TScryerThreadRecordData* from, TScryerThreadRecordData& data)
{
    // A null pointer or a record that cannot be read in full gives false, and the export then does
    // nothing.
    return from && SafeReadValue(from, data);
}

} // namespace
} // namespace scryer

using namespace scryer;

extern "C" void __stdcall ScryerLog_CallCreateThread(const TScryerThreadRecordData* from)
{
    TScryerThreadRecordData data;
    if (!ThreadTrackingActive() || !ReadRecord(from, data))
        return;
    try {
        TrackedThreads().PurgeEndedThreads();
        auto record = TScryerThreadsList::NewThreadRecord();
        FromRecordData(data, *record);
        record->handle = data.handle;
        // The sender's handle is still open while it tells of the creation: keep an own one.
        record->ownHandle = DuplicateThreadHandle(RecordPointer(data.handle));
        ThreadsListWriteLock lock(TrackedThreads());
        *TrackedThreads().AppendThreadRecord() = std::move(*record);
    } catch (...) {
    }
}

extern "C" void __stdcall ScryerLog_CallResumeThread(void* handle, const TScryerThreadRecordData* from)
{
    TScryerThreadRecordData data;
    if (!ThreadTrackingActive() || !ReadRecord(from, data))
        return;
    // A resume made while the calling thread's block marks it as suspended by the library is
    // ignored.
    if (const ThreadBlock* block = ExistingThreadBlock(); block && block->SuspendedByLibrary)
        return;
    try {
        TScryerThreadRecord copy;
        FromRecordData(data, copy); // the stack is copied outside the lock
        TScryerThreadsList& list = TrackedThreads();
        ThreadsListWriteLock lock(list);
        const DWORD id = GetThreadId(static_cast<HANDLE>(handle));
        // The lookup goes by id when GetThreadId gives a nonzero one, else by the stored handle
        // value. When neither is found, the list stays unchanged.
        const int index = id ? list.IndexOfThreadId(id) : list.IndexOfHandle(RecordValue(handle));
        if (index < 0)
            return;
        TScryerThreadRecord* record = list.Items(size_t(index));
        // The existing record's handles are kept, so only the sent data is replaced and this
        // module's duplicated handle stays.
        copy.handle = record->handle;
        copy.ownHandle = record->ownHandle;
        copy.stackNotOwned = 1;
        *record = std::move(copy);
    } catch (...) {
    }
}

extern "C" void __stdcall ScryerLog_CallExitThread()
{
    if (!ThreadTrackingActive())
        return;
    try {
        TrackedThreads().RemoveCurrentThread();
    } catch (...) {
    }
}
