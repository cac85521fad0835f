/*
 * Converts a thread record to and from its flat data form. ToRecordData copies the fields and
 * turns the thread object and the caller stack buffer into plain values with RecordValue.
 * FromRecordData copies the fields back but does not keep the stored buffer address: it reads the
 * bytes at that address through SafeRead into a new buffer of its own.
 */
#include "crash_report/capture/ThreadHooks_win.h"

#include "crash_report/base/ReadableMemory.h"
#include "crash_report/capture/ThreadTracking.h"

#include <memory>
#include <vector>

namespace scryer {

TScryerThreadRecordData ToRecordData(const TScryerThreadRecord& record)
{
    TScryerThreadRecordData data{};
    data.threadId = record.threadId;
    data.handle = record.handle;
    data.resumedBy = record.resumedBy;
    data.priority = record.priority;
    data.threadObject = RecordValue(record.threadObject);
    data.stackTop = record.stackTop;
    data.savedSlot = record.savedSlot;
    data.startRoutine = record.startRoutine;
    data.plainRoutine = record.plainRoutine;
    data.parameter = record.parameter;
    // Without a caller stack, both its length and its address are written as 0.
    data.callerStackLength = record.callerStack ? record.callerStackLength : 0;
    data.callerStack = record.callerStack ? RecordValue(record.callerStack->data()) : 0;
    data.stackNotOwned = record.stackNotOwned;
    data.reported = record.reported;
    return data;
}

void FromRecordData(const TScryerThreadRecordData& data, TScryerThreadRecord& record)
{
    record.threadId = data.threadId;
    record.resumedBy = data.resumedBy;
    record.priority = data.priority;
    record.threadObject = RecordPointer(data.threadObject);
    record.stackTop = data.stackTop;
    record.savedSlot = data.savedSlot;
    record.startRoutine = data.startRoutine;
    record.plainRoutine = data.plainRoutine;
    record.parameter = data.parameter;
    record.stackNotOwned = data.stackNotOwned;
    record.reported = data.reported;
    // The old caller stack is dropped first, so every early return below leaves the record with
    // none.
    record.callerStack.reset();
    record.callerStackLength = 0;
    const size_t length = data.callerStackLength;
    // A zero address, a zero length or a length over kResumerStackLimit (102,400) yields no copy.
    if (data.callerStack == 0 || length == 0 || length > kResumerStackLimit)
        return;
    auto copy = std::make_shared<std::vector<uint8_t>>(length);
    // If the read fails, the new buffer is thrown away and the record keeps no caller stack.
    if (!SafeRead(copy->data(), RecordPointer(data.callerStack), length))
        return;
    record.callerStack = std::move(copy);
    record.callerStackLength = uint32_t(length);
}

} // namespace scryer
