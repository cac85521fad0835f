// Raw stacks are taken only where the library runs in a Windows module.
#include "crash_report/capture/RawStackSnapshot.h"

namespace scryer {

bool StartRawStackSnapshots() { return false; }
void EndRawStackSnapshots() {}
bool RawStackSnapshotsStarted() { return false; }
void SnapshotRawStack(uint32_t, bool, uint32_t) {}
bool CopyOwnRawStackSnapshot(RawStackCopy&) { return false; }

} // namespace scryer
