// The library's process-wide state in the module that carries it (each module has its own copy):
// whether it is active here, who owns the process-wide handlers, and the counts of exceptions it
// took in.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace scryer {

struct LibraryState {
    // The full start ran: the module carries its options block. Every hook tests it.
    std::atomic<bool> LibraryInitialized{false};
    // The process's program is not this module and carries the library itself: calls are handed
    // on to its exports of the same name, and the process-wide handlers are its own.
    std::atomic<bool> MainModuleHasLibrary{false};
    // Hooks of this module's own run time (import slots, link-time wraps, the terminate handler)
    // are installed here. Each module links its own C++ run time, so this stays true.
    bool HooksOwnedHere = true;
    // What the hooks took in since the start: throws, and faults seen first-hand.
    std::atomic<uint32_t> RaisesTakenIn{0};
    std::atomic<uint32_t> FaultsTakenIn{0};
    // Exceptions dispatched.
    std::atomic<uint32_t> ExceptionCounter{0};

    // The thread that started the library: in a library, the one that loaded it.
    uint32_t MainThreadId = 0;
    void* MainThreadHandle = nullptr; // our own duplicate (suspend, resume, context, query)
    double StartTime = 0;             // local date and time of the start (days since 1899-12-30)
    // Held while an exception is dispatched; the end takes it once so as never to free state
    // under a running dispatch.
    std::mutex MainLock;
};

LibraryState& Library();

} // namespace scryer

// The throw and end-of-catch wraps take exceptions in (else they only hand on). A plain byte:
// the throw wrap's entry reads it before anything else.
extern "C" volatile bool g_scryerRaiseHooksLive;

namespace scryer {

} // namespace scryer
