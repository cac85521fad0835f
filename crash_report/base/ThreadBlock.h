// The library's per-thread state. Each thread gets its block on first use; when a block cannot be
// made (no memory, or the caller is a fault or terminate handler that must not allocate) the
// thread shares one static fallback block. Later parts of the library add their fields here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

// Sizes of the system's exception record and of the part of the processor context the library
// keeps (up to the segment registers; the extended registers are not kept).
constexpr size_t kSavedRecordSize = 80;
constexpr size_t kSavedContextSize = 204;

struct ThreadBlock {
    uint32_t ThreadId = 0; // the owner; in the fallback block its last user, whose data moves on into
                           // the own block the thread gets later
    bool Fallback = false; // the shared static block, not this thread's own
    int HandlerDepth = 0;  // nesting of the library's own exception handling on this thread

    // The exception this thread raised or faulted with last, as the raise hooks and the
    // first-chance handler took it in.
    uint32_t EspAtRaise = 0; // stack pointer of the raising frame
    uint32_t SavedEsp = 0;   // stack pointer and return address recorded by a raise hook's entry
    uint32_t SavedReturn = 0;
    alignas(4) uint8_t Context[kSavedContextSize] = {};
    alignas(4) uint8_t Record[kSavedRecordSize] = {};
    // The last hardware fault seen first-hand, kept apart from the record: the server module's
    // fault bridge turns a fault into a C++ throw, which the raise hook takes in over it.
    uint32_t FaultCode = 0;
    uint32_t FaultAddress = 0;
    bool SuspendedByLibrary = false; // the library suspended this thread for processing
    // Set while the thread notifies an exception (taken by compare-and-swap) and while it waits
    // for the processing of one: an exception raised meanwhile on the thread is left alone.
    volatile long NotifyGuard = 0;
    bool DispatchActive = false;
    // The exception object this thread's last dispatch reported: when it then escapes the thread,
    // the thread's last catch does not report it again.
    const void* ReportedObject = nullptr;
    // Nesting of the library's own work on this thread (LibraryScope): what it allocates then is
    // the library's, not the program's, and the leak tracker leaves it out.
    int LibraryDepth = 0;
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
