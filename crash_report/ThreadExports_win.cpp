#include "crash_report/ThreadExports_win.h"

#include "crash_report/ReadableMemory.h"
#include "crash_report/ThreadBlock.h"
#include "crash_report/ThreadHooks_win.h"
#include "crash_report/ThreadTracking.h"

#include <windows.h>

namespace scryer {
namespace {

uint32_t AsValue(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
void* AsPointer(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

// A record another module sent: readable in whole, or ignored.
bool ReadRecord(const TScryerThreadRecordData* from, TScryerThreadRecordData& data)
{
    return from && SafeReadValue(from, data);
}

} // namespace

TScryerThreadRecordData ToRecordData(const TScryerThreadRecord& record)
{
    TScryerThreadRecordData data{};
    data.threadId = record.threadId;
    data.handle = record.handle;
    data.resumedBy = record.resumedBy;
    data.priority = record.priority;
    data.threadObject = AsValue(record.threadObject);
    data.stackTop = record.stackTop;
    data.savedSlot = record.savedSlot;
    data.startRoutine = record.startRoutine;
    data.plainRoutine = record.plainRoutine;
    data.parameter = record.parameter;
    data.callerStackLength = record.callerStack ? record.callerStackLength : 0;
    data.callerStack = record.callerStack ? AsValue(record.callerStack->data()) : 0;
    data.stackNotOwned = record.stackNotOwned;
    data.reported = record.reported;
    return data;
}

void FromRecordData(const TScryerThreadRecordData& data, TScryerThreadRecord& record)
{
    record.threadId = data.threadId;
    record.resumedBy = data.resumedBy;
    record.priority = data.priority;
    record.threadObject = AsPointer(data.threadObject);
    record.stackTop = data.stackTop;
    record.savedSlot = data.savedSlot;
    record.startRoutine = data.startRoutine;
    record.plainRoutine = data.plainRoutine;
    record.parameter = data.parameter;
    record.stackNotOwned = data.stackNotOwned;
    record.reported = data.reported;
    record.callerStack.reset();
    record.callerStackLength = 0;
    const size_t length = data.callerStackLength;
    if (data.callerStack == 0 || length == 0 || length > kResumerStackLimit)
        return;
    auto copy = std::make_shared<std::vector<uint8_t>>(length);
    if (!SafeRead(copy->data(), AsPointer(data.callerStack), length))
        return;
    record.callerStack = std::move(copy);
    record.callerStackLength = uint32_t(length);
}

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
        record->ownHandle = DuplicateThreadHandle(AsPointer(data.handle));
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
    if (const ThreadBlock* block = ExistingThreadBlock(); block && block->SuspendedByLibrary)
        return;
    try {
        TScryerThreadRecord copy;
        FromRecordData(data, copy); // the stack is copied outside the lock
        TScryerThreadsList& list = TrackedThreads();
        ThreadsListWriteLock lock(list);
        const DWORD id = GetThreadId(static_cast<HANDLE>(handle));
        const int index = id ? list.IndexOfThreadId(id) : list.IndexOfHandle(AsValue(handle));
        if (index < 0)
            return;
        TScryerThreadRecord* record = list.Items(size_t(index));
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
