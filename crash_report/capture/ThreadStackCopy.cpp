/*
 * Turns stack copies into frame lists. The buffer is sized before any thread is suspended. The
 * scans pass the copy's own address range in this process as the stack range to
 * ScanStackForReturns, so frames are read from the copy and not from the live stack.
 */
#include "crash_report/capture/ThreadStackCopy.h"

#include <algorithm>
#include <memory>

namespace scryer {

void PrepareThreadStackCopy(ThreadStackCopy& copy)
{
    // The full buffer is made here so that copying while a thread is suspended needs no
    // allocation; length stays 0 until a copy succeeds.
    copy.bytes.resize(kMaxStackScanBytes);
    copy.length = 0;
}

void ScanThreadStackCopy(StackScanContext& context, const ThreadStackCopy& copy, TScryerStackList& list,
                         bool withInstruction, bool raising)
{
    if (copy.length == 0)
        return;
    StackScanParameters parameters;
    parameters.raiseAddress = withInstruction ? copy.eip : 0;
    parameters.raiseMarked = raising;
    parameters.start = uint32_t(reinterpret_cast<uintptr_t>(copy.bytes.data()));
    // Top is the last byte, inclusive: with start 0x1000 and length 16, top is 0x100F.
    parameters.top = parameters.start + copy.length - 1;
    parameters.threadId = copy.threadId;
    ScanStackForReturns(context, list, parameters);
}

void AddCallingThreadStack(StackScanContext& context, const TScryerThreadRecord& record, TScryerStackList& list)
{
    const std::shared_ptr<const std::vector<uint8_t>> copy = record.callerStack;
    if (!copy || copy->empty() || record.callerStackLength == 0)
        return;
    // The smaller of the recorded length and the buffer's size is taken, so the scan never runs
    // past the buffer's end.
    const size_t length = std::min<size_t>(record.callerStackLength, copy->size());
    StackScanParameters parameters;
    parameters.start = uint32_t(reinterpret_cast<uintptr_t>(copy->data()));
    parameters.top = parameters.start + uint32_t(length) - 1;
    parameters.stackPart = 0;
    // The frames are the calling thread's: they carry its id.
    parameters.threadId = record.resumedBy ? record.resumedBy : record.threadId;
    ScanStackForReturns(context, list, parameters);
}

} // namespace scryer
