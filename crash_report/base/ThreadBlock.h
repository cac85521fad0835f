// The library's per-thread state. Each thread gets its block on first use, from the heap, or, in a
// fault or terminate handler that must not allocate (and when the heap has nothing left), from a
// fixed reserve of blocks made with the module: threads that fault at the same moment each keep
// their own state. Only when the reserve too is used up does a thread share one static fallback
// block. Later parts of the library add their fields here.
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
    // This thread's throws, counted, and the count when the end of a catch last reported one: a
    // new throw makes the end of its catch reportable (HandlingOptions 0x100) again.
    uint32_t RaiseSerial = 0;
    uint32_t ReportedRaise = 0;
    // Nesting of the library's own work on this thread (LibraryScope): what it allocates then is
    // the library's, not the program's, and the leak tracker leaves it out.
    int LibraryDepth = 0;
};

// Sets up the per-thread slot (module start). False when the system has no slot left; blocks then
// all fall back to the static one.
bool StartThreadBlocks();
// Frees the calling thread's block and the slot (module end).
void EndThreadBlocks();

// Blocks in the reserve: as many threads as fault at once before one has a block of its own.
constexpr int kReservedThreadBlocks = 128;

// The calling thread's block, made now when mayAllocate and there is none yet (from the heap, else
// from the reserve). Never null: without an own block it is the fallback block, which a caller
// that does not allocate only reads.
ThreadBlock* CurrentThreadBlock(bool mayAllocate = true);
// The calling thread's block, taken from the reserve when it has none (never from the heap): for
// fault and terminate handlers, which write their thread's state. The fallback block when the
// reserve is used up (the blocks of ended threads are taken back first).
ThreadBlock* ReservedThreadBlock();
// The calling thread's own block, or null; does not allocate.
ThreadBlock* ExistingThreadBlock();
// Frees the calling thread's block (its end), or gives it back to the reserve.
void ReleaseThreadBlock();

} // namespace scryer
