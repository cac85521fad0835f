#include "crash_report/engine/SnapshotCallStack.h"

#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/RawStackSnapshot.h"

namespace scryer {

std::unique_ptr<TScryerStackList> SnapshotCallStack()
{
    // The snapshot is copied out first: a raise inside the lookups below (on this thread) takes a
    // new snapshot without disturbing the scan.
    RawStackCopy copy;
    if (!CopyOwnRawStackSnapshot(copy) || copy.bytes.empty())
        return nullptr;
    std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
    std::unique_ptr<IModuleRecords> modules = OpenLiveModuleRecords();
    StackScanContext context{*memory, *modules};
    StackScanParameters parameters;
    parameters.raiseAddress = copy.raiseAddress;
    parameters.start = uint32_t(reinterpret_cast<uintptr_t>(copy.bytes.data()));
    parameters.top = parameters.start + uint32_t(copy.bytes.size()) - 1;
    parameters.threadId = copy.threadId;
    return BuildStackFromRange(context, parameters);
}

} // namespace scryer
