// The raw stack of a raising thread, copied at the raise while the raiser's frames are still on
// it and named later (SnapshotCallStack). Each thread has its own snapshot: a later raise on
// another thread never replaces it, so a failing call logs its own stack. The storage is made at
// library start; without it (the library inactive in this module) no snapshot is ever taken.
#pragma once

#include <cstdint>
#include <vector>

namespace scryer {

// Threads that can hold a snapshot at once; a further thread takes over the oldest one.
constexpr int kRawStackSnapshotSlots = 16;

// Library start and end.
bool StartRawStackSnapshots();
void EndRawStackSnapshots();
bool RawStackSnapshotsStarted();

// Copies the calling thread's stack from `recordedSp` (the stack pointer at the raise; when it is
// not inside the thread's stack, from here) up to its top, at most 102,400 bytes. `raiseAddress`
// less 5 when `subtractFive` (a return address behind a `call`). Allocates nothing, takes no lock
// and never faults out: a snapshot that cannot be taken leaves the thread without one.
void SnapshotRawStack(uint32_t raiseAddress, bool subtractFive, uint32_t recordedSp);

struct RawStackCopy {
    std::vector<uint8_t> bytes; // the words of the stack, lowest first
    uint32_t threadId = 0;
    uint32_t raiseAddress = 0;
};

// The calling thread's last snapshot, copied out; false when it has none.
bool CopyOwnRawStackSnapshot(RawStackCopy& copy);

} // namespace scryer
