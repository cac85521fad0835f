/*
 * Prepares and scans a copied thread stack. Preparing sizes the buffer to kMaxStackScanBytes with
 * nothing copied yet, and the scan looks for return addresses only in the first length bytes.
 */
#include "crash_report/ThreadStackCopy.h"

namespace scryer {

void PrepareThreadStackCopy(ThreadStackCopy& copy)
{
    copy.bytes.resize(kMaxStackScanBytes);
    copy.length = 0;
}

void ScanThreadStackCopy(StackScanContext& context, const ThreadStackCopy& copy, TScryerStackList& list,
                         bool withInstruction)
{
    if (copy.length == 0)
        return;
    StackScanParameters parameters;
    parameters.raiseAddress = withInstruction ? copy.eip : 0;
    parameters.start = uint32_t(reinterpret_cast<uintptr_t>(copy.bytes.data()));
    // The top is inclusive: 16 copied bytes starting at S end at S + 15.
    parameters.top = parameters.start + copy.length - 1;
    parameters.threadId = copy.threadId;
    ScanStackForReturns(context, list, parameters);
}

} // namespace scryer
