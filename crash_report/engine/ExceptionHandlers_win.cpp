#include "crash_report/engine/ExceptionHandlers_win.h"

#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/RaiseSnapshot_win.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/FrameworkHandlers.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/OsExceptionObject_win.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/engine/WorkingOptions.h"

#include <exception>

namespace scryer {
namespace {

constexpr DWORD kFirstFaultCode = 0xC0000005;
constexpr DWORD kLastFaultCode = 0xC000013A;

std::terminate_handler gPreviousTerminate = nullptr;
bool gTerminateInstalled = false;
void* gVectoredHandler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;
bool gFilterInstalled = false;

// Marks the library's own handling on this thread: exceptions the handling itself raises and
// catches are not the program's.
class Handling {
public:
    Handling() : block_(*CurrentThreadBlock(false)) { ++block_.HandlerDepth; }
    ~Handling() { --block_.HandlerDepth; }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    bool Nested() const { return block_.HandlerDepth > 1; }

private:
    ThreadBlock& block_;
};

// The exception at this address was the last one processed (reported where it was raised, or by
// a framework's handler): reaching the top does not report it again.
bool DispatchedAlready(uintptr_t address) { return address != 0 && address == LastDispatchAddress().load(); }

uintptr_t RaisedAddress()
{
    EXCEPTION_RECORD record;
    CONTEXT context;
    SavedRaise(record, context);
    return reinterpret_cast<uintptr_t>(record.ExceptionAddress);
}

[[noreturn]] void TerminateHook()
{
    {
        Handling handling;
        if (g_scryerRaiseHooksLive && !handling.Nested() && !DispatchedAlready(RaisedAddress())) {
            NotifiedException notified;
            notified.Object = std::current_exception();
            notified.Address = RaisedAddress();
            notified.Language = !IsOsExceptionObject(notified.Object);
            notified.KnownUnhandled = true;
            NotifyException(notified);
        }
    }
    // The library's main thread ends the process; another thread ends alone, as the system
    // would end it for an unhandled fault.
    if (GetCurrentThreadId() == Library().MainThreadId)
        ExitProcess(1);
    ExitThread(1);
}

// The end of a catch: FrameworkHandlers decides what is reported (rethrows, foreign exceptions,
// once per thread, the library's own catches); these answer its questions and hand the report on.
bool LibraryIsInitialized() { return Library().LibraryInitialized; }

bool MarkThisThreadReported() { return TrackedThreads().MarkThreadReported(WorkingHandlingOptions()); }

bool InsideLibraryHandling() { return CurrentThreadBlock(false)->HandlerDepth > 0 || ThreadIsDispatching(); }

void NotifyHandledCatch(const HandledCatch&)
{
    Handling handling;
    NotifiedException notified;
    notified.Object = std::current_exception();
    if (!notified.Object)
        return;
    notified.Address = RaisedAddress();
    notified.Language = !IsOsExceptionObject(notified.Object);
    notified.Handled = true;
    NotifyException(notified);
}

HandledCatchHooks EndOfCatchHooks()
{
    HandledCatchHooks hooks;
    hooks.libraryInitialized = LibraryIsInitialized;
    hooks.handlingOptions = WorkingHandlingOptions;
    hooks.markThreadReported = MarkThisThreadReported;
    hooks.insideLibrary = InsideLibraryHandling;
    hooks.dispatch = NotifyHandledCatch;
    return hooks;
}

} // namespace

bool IsTakenInFirstChance(DWORD code) { return code >= kFirstFaultCode && code <= kLastFaultCode; }

LONG CALLBACK FirstChanceHandler(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    // The library's own guards take their faults themselves.
    if (!IsTakenInFirstChance(record.ExceptionCode) || InsideSehGuard() || !Library().LibraryInitialized)
        return EXCEPTION_CONTINUE_SEARCH;
    RememberOsException(record, *pointers->ContextRecord);
    ThreadBlock& block = *CurrentThreadBlock(false);
    block.FaultCode = record.ExceptionCode;
    block.FaultAddress = reinterpret_cast<uint32_t>(record.ExceptionAddress);
    ++Library().FaultsTakenIn;
    TakeRaiseSnapshot(record, *pointers->ContextRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG CALLBACK UnhandledFilter(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (Library().LibraryInitialized && IsTakenInFirstChance(record.ExceptionCode)) {
        Handling handling;
        if (!handling.Nested() && !DispatchedAlready(reinterpret_cast<uintptr_t>(record.ExceptionAddress))) {
            RememberOsException(record, *pointers->ContextRecord);
            NotifiedException notified;
            notified.Object = MakeOsExceptionObject(record, *pointers->ContextRecord);
            notified.Address = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
            notified.KnownUnhandled = true;
            NotifyException(notified);
        }
    }
    return gPreviousFilter ? gPreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

bool InstallExceptionHandlers(bool processWide)
{
    gPreviousTerminate = std::set_terminate(TerminateHook);
    gTerminateInstalled = true;
    if (processWide) {
        gVectoredHandler = AddVectoredExceptionHandler(1, FirstChanceHandler);
        gPreviousFilter = SetUnhandledExceptionFilter(UnhandledFilter);
        gFilterInstalled = true;
    }
    SetHandledCatchHooks(EndOfCatchHooks());
    g_scryerRaiseHooksLive = true;
    return !processWide || gVectoredHandler;
}

void RemoveExceptionHandlers()
{
    g_scryerRaiseHooksLive = false;
    SetHandledCatchHooks({});
    if (gFilterInstalled) {
        // A filter set after ours stays: taking it out would lose it.
        const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(gPreviousFilter);
        if (current != UnhandledFilter)
            SetUnhandledExceptionFilter(current);
        gFilterInstalled = false;
        gPreviousFilter = nullptr;
    }
    if (gVectoredHandler)
        RemoveVectoredExceptionHandler(gVectoredHandler);
    gVectoredHandler = nullptr;
    if (gTerminateInstalled)
        std::set_terminate(gPreviousTerminate);
    gTerminateInstalled = false;
    gPreviousTerminate = nullptr;
}

} // namespace scryer
