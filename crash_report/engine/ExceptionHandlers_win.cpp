#include "crash_report/engine/ExceptionHandlers_win.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/HandlingActive.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/capture/RaiseSnapshot_win.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/FrameworkHandlers.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/OsExceptionObject_win.h"
#include "crash_report/engine/OverflowHandOff_win.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <csignal>
#include <exception>

namespace scryer {
namespace {

constexpr DWORD kFirstFaultCode = 0xC0000005;
constexpr DWORD kLastFaultCode = 0xC000013A;
constexpr DWORD kThreadNameCode = 0x406D1388;
// abort() ends the process with this code.
constexpr UINT kAbortExitCode = 3;

using SignalHandler = void (*)(int);

std::terminate_handler gPreviousTerminate = nullptr;
bool gTerminateInstalled = false;
SignalHandler gPreviousAbort = SIG_DFL;
bool gAbortInstalled = false;
void* gVectoredHandler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;
bool gFilterInstalled = false;

// Marks the library's own handling on this thread: exceptions the handling itself raises and
// catches are not the program's.
class Handling {
public:
    Handling() : block_(*ReservedThreadBlock()) { ++block_.HandlerDepth; }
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

// After an unhandled exception is reported: the library's main thread ends the process; another
// thread ends alone, so that the process's other threads live on and report their own.
[[noreturn]] void EndUnhandled()
{
    if (GetCurrentThreadId() == Library().MainThreadId)
        ExitProcess(1);
    ReleaseThreadBlock();
    ExitThread(1);
}

[[noreturn]] void TerminateHook()
{
    {
        Handling handling;
        if (g_scryerRaiseHooksLive && !handling.Nested()) {
            NotifiedException notified = CurrentThrownException();
            notified.KnownUnhandled = true;
            if (notified.Object && !DispatchedAlready(notified.Address))
                NotifyException(notified);
        }
    }
    EndUnhandled();
}

// abort(): the C++ run time ending on a fatal error. Reported as an external exception raised
// where abort was called; a handler the program set before runs next; then the process ends as
// abort ends it, without the run time's message box.
void AbortSignalHook(int signal)
{
    {
        Handling handling;
        if (g_scryerRaiseHooksLive && !handling.Nested()) {
            NotifiedException notified;
            notified.Object = std::make_exception_ptr(orv::EExternalException("Abnormal program termination (abort)"));
            notified.Address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
            notified.Language = true;
            notified.KnownUnhandled = true;
            NotifyException(notified);
        }
    }
    const SignalHandler previous = gPreviousAbort;
    if (previous != SIG_DFL && previous != SIG_IGN && previous != SIG_ERR)
        previous(signal);
    ExitProcess(kAbortExitCode);
}

// On the overflow standby thread, for the thread that overflowed its stack: reported under that
// thread's id, from its registers and its stack as they were at the fault.
void ReportOverflowOf(EXCEPTION_POINTERS* pointers, uint32_t threadId, uint32_t stackTop)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const CONTEXT& context = *pointers->ContextRecord;
    const std::exception_ptr object = MakeOsExceptionObject(record, context);
    const void* thrown = ThrownObjectOf(object);
    const auto address = uint32_t(uintptr_t(record.ExceptionAddress));
    RememberLastException(thrown, address, false, ClassOfObject(thrown), ExceptionObjectMessage(thrown).c_str());
    if (!HandlingActive() || IsThreadExcluded(threadId))
        return;
    DispatchArguments arguments;
    arguments.object = thrown;
    arguments.address = address;
    arguments.module = RunningModuleHandle();
    arguments.record = &record;
    arguments.context = &context;
    arguments.stackPointer = context.Esp;
    arguments.stackTop = stackTop;
    arguments.threadId = threadId;
    DispatchException(arguments);
}

// The end of a catch: FrameworkHandlers decides what is reported (rethrows, foreign exceptions,
// once per exception, the library's own catches); these answer its questions and hand the report
// on.
bool LibraryIsInitialized() { return Library().LibraryInitialized; }

// Once per exception: a throw since the last report re-arms the thread, as a new exception taken in
// does (ClearThreadReported); a rethrow is the same exception.
bool MarkThisThreadReported()
{
    ThreadBlock& block = *CurrentThreadBlock();
    if (block.ReportedRaise != block.RaiseSerial)
        ClearThreadReported(GetCurrentThreadId());
    if (!TrackedThreads().MarkThreadReported(OwnModuleHandlingOptions()))
        return false;
    block.ReportedRaise = block.RaiseSerial;
    return true;
}

bool InsideLibraryHandling()
{
    const ThreadBlock* block = ExistingThreadBlock();
    return block && (block->HandlerDepth > 0 || block->DispatchActive || block->LibraryDepth > 0);
}

void NotifyHandledCatch(const HandledCatch&)
{
    Handling handling;
    NotifiedException notified = CurrentThrownException();
    if (!notified.Object)
        return;
    notified.Handled = true;
    NotifyHandledException(notified);
}

HandledCatchHooks EndOfCatchHooks()
{
    HandledCatchHooks hooks;
    hooks.libraryInitialized = LibraryIsInitialized;
    // The module's own options, as the program set them last (not the working copy of a report).
    hooks.handlingOptions = OwnModuleHandlingOptions;
    hooks.markThreadReported = MarkThisThreadReported;
    hooks.insideLibrary = InsideLibraryHandling;
    hooks.dispatch = NotifyHandledCatch;
    return hooks;
}

} // namespace

bool IsTakenInFirstChance(DWORD code) { return code >= kFirstFaultCode && code <= kLastFaultCode; }

bool IsTakenWhenUnhandled(DWORD code) { return code != kThreadNameCode; }

LONG CALLBACK FirstChanceHandler(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    // The library's own guards take their faults themselves.
    if (!IsTakenInFirstChance(record.ExceptionCode) || InsideSehGuard() || !Library().LibraryInitialized)
        return EXCEPTION_CONTINUE_SEARCH;
    RememberOsException(record, *pointers->ContextRecord);
    ThreadBlock& block = *ReservedThreadBlock();
    block.FaultCode = record.ExceptionCode;
    block.FaultAddress = reinterpret_cast<uint32_t>(record.ExceptionAddress);
    ++Library().FaultsTakenIn;
    TakeRaiseSnapshot(record, *pointers->ContextRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

bool ReportUnhandledOsException(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (!Library().LibraryInitialized || !IsTakenWhenUnhandled(record.ExceptionCode))
        return false;
    Handling handling;
    if (handling.Nested())
        return false; // a fault of the library's own handling on this thread: the system's to end
    if (DispatchedAlready(reinterpret_cast<uintptr_t>(record.ExceptionAddress)))
        return true; // reported already: the thread ends as after its report
    if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW && HandOffOverflow(pointers))
        return true;
    RememberOsException(record, *pointers->ContextRecord);
    NotifiedException notified;
    notified.Object = MakeOsExceptionObject(record, *pointers->ContextRecord);
    notified.Address = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
    notified.KnownUnhandled = true;
    NotifyException(notified);
    return true;
}

LONG CALLBACK UnhandledFilter(EXCEPTION_POINTERS* pointers)
{
    const bool reported = ReportUnhandledOsException(pointers);
    // The filter set before ours decides first; when it passes the exception on too, the thread
    // ends as the library ends an unhandled exception's thread.
    const LONG decision = gPreviousFilter ? gPreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (!reported || decision != EXCEPTION_CONTINUE_SEARCH)
        return decision;
    EndUnhandled();
}

bool InstallExceptionHandlers(bool processWide)
{
    gPreviousTerminate = std::set_terminate(TerminateHook);
    gTerminateInstalled = true;
    if (processWide) {
        gVectoredHandler = AddVectoredExceptionHandler(1, FirstChanceHandler);
        gPreviousFilter = SetUnhandledExceptionFilter(UnhandledFilter);
        gFilterInstalled = true;
        gPreviousAbort = std::signal(SIGABRT, AbortSignalHook);
        gAbortInstalled = true;
        StartOverflowStandby(ReportOverflowOf);
    }
    SetHandledCatchHooks(EndOfCatchHooks());
    g_scryerRaiseHooksLive = true;
    return !processWide || gVectoredHandler;
}

void RemoveExceptionHandlers()
{
    g_scryerRaiseHooksLive = false;
    StopOverflowStandby();
    SetHandledCatchHooks({});
    if (gFilterInstalled) {
        // A filter set after ours stays: taking it out would lose it.
        const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(gPreviousFilter);
        if (current != UnhandledFilter)
            SetUnhandledExceptionFilter(current);
        gFilterInstalled = false;
        gPreviousFilter = nullptr;
    }
    if (gAbortInstalled) {
        // A handler set after ours stays, as with the filter.
        const SignalHandler current = std::signal(SIGABRT, gPreviousAbort);
        if (current != AbortSignalHook)
            std::signal(SIGABRT, current);
        gAbortInstalled = false;
        gPreviousAbort = SIG_DFL;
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
