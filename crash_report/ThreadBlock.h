// The library's per-thread state. Each thread gets its block on first use; when a block cannot be
// made (no memory, or the caller is a fault or terminate handler that must not allocate) the
// thread shares one static fallback block. Later parts of the library add their fields here.
#pragma once

#include <cstdint>

namespace scryer {

struct ThreadBlock {
    uint32_t ThreadId = 0;
    bool Fallback = false;          // the shared static block, not this thread's own
    int HandlerDepth = 0;           // nesting of the library's own exception handling on this thread
    uint32_t RaiseStackPointer = 0; // stack pointer at this thread's raise being handled; 0 none
    // Set while this thread suspends and resumes the others for the library's processing: the
    // resumes it makes then are not the program's and leave the threads list alone.
    bool SuspendedByLibrary = false;
    // Set while the thread notifies an exception (taken by compare-and-swap) and while it waits
    // for the processing of one: an exception raised meanwhile on the thread is left alone.
    volatile long NotifyGuard = 0;
    bool DispatchActive = false;
    // The exception object this thread's last dispatch reported: when it then escapes the thread,
    // the thread's last catch does not report it again.
    const void* ReportedObject = nullptr;
};

// Sets up the per-thread slot (module start). False when the system has no slot left; blocks then
// all fall back to the static one.
bool StartThreadBlocks();
// Frees the calling thread's block and the slot (module end).
void EndThreadBlocks();

// The calling thread's block, made now when mayAllocate and there is none yet. Never null: without
// an own block it is the fallback block.
ThreadBlock* CurrentThreadBlock(bool mayAllocate = true);
// The calling thread's own block, or null; does not allocate.
ThreadBlock* ExistingThreadBlock();
// Frees the calling thread's block (its end).
void ReleaseThreadBlock();

} // namespace scryer
