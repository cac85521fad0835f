#include "crash_report/engine/ExceptionDispatch.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/EmergencyMemory.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/LibraryScope.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/base/ProcessChecks.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/DialogThread.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/capture/PredictCatch.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/FocusedControl.h"
#include "crash_report/engine/FreezeReport.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/LibraryThread_win.h"
#include "crash_report/engine/MessagePump.h"
#include "crash_report/engine/ProcessException.h"
#include "crash_report/engine/ProcessingHost_win.h"
#include "crash_report/engine/ProcessingLock.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <atomic>
#include <exception>

namespace scryer {
namespace {

// The worker of one exception. The raising thread and the worker each hold a reference: a worker
// that starts after the raising thread gave up waiting for it finds itself abandoned and ends.
struct TExceptionThread {
    enum : long { kPending = 0, kStarted = 1, kAbandoned = 2 };

    const void* object = nullptr;
    uint32_t address = 0;
    bool language = false;
    uint8_t mode = kModeHook;
    uint32_t module = 0;
    uint8_t outputKind = kOutputByProgram;
    TExceptNotifyParams* params = nullptr;
    std::atomic<bool> running{true};
    volatile long state = kPending;
    std::atomic<int> references{2};
    uint8_t result = kNotHandled;
    HANDLE started = nullptr;
};

void Release(TExceptionThread* worker)
{
    if (--worker->references == 0) {
        CloseHandle(worker->started);
        delete worker;
    }
}

DWORD WINAPI RunWorker(void* parameter)
{
    LibraryScope inside;
    auto* worker = static_cast<TExceptionThread*>(parameter);
    if (InterlockedCompareExchange(&worker->state, TExceptionThread::kStarted, TExceptionThread::kPending) ==
        TExceptionThread::kPending) {
        SetEvent(worker->started);
        CurrentThreadBlock()->DispatchActive = true;
        worker->result = ProcessException(SystemProcessingHost(), worker->object, worker->address, worker->language,
                                          worker->mode, worker->module, worker->outputKind, *worker->params);
    }
    ReleaseThreadBlock();
    worker->running = false;
    WakeProcessingWaiter();
    Release(worker);
    return 0;
}

// The module's own options, or null when the library has none here.
TScryerModuleOptions* ModuleOptions()
{
    TScryerModuleOptions* options = nullptr;
    Guarded([&] { options = &CurrentScryerLogOptions(); });
    return options;
}

bool IsLibraryModule() { return RunningModuleHandle() != uint32_t(uintptr_t(GetModuleHandleA(nullptr))); }

class DispatchScope {
public:
    explicit DispatchScope(ThreadBlock* block) : block_(block)
    {
        block_->DispatchActive = true;
        SetDispatchInProgress(true);
        PauseFreezeCheck();
    }
    ~DispatchScope()
    {
        ResumeFreezeCheck();
        SetDispatchInProgress(false);
        block_->DispatchActive = false;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    ThreadBlock* block_;
};

// The raising thread waits for its worker; false when the worker did not start in time (the
// caller then processes the exception itself).
bool WaitForWorker(TExceptionThread* worker, HANDLE thread, bool mayPump, uint8_t& result)
{
    if (WaitForSingleObject(worker->started, kWorkerStartWaitMs) != WAIT_OBJECT_0 &&
        InterlockedCompareExchange(&worker->state, TExceptionThread::kAbandoned, TExceptionThread::kPending) ==
            TExceptionThread::kPending)
        return false;
    const bool mainThread = GetCurrentThreadId() == MainThreadId();
    WaitingPump pump;
    if (!mayPump)
        pump.Disable();
    while (worker->running) {
        if (mainThread && pump.Enabled() && CurrentProcessing().DialogPainted)
            pump.Round();
        RunPostedHandler();
        WaitForPostedHandler(10, [worker] { return !worker->running; });
    }
    WaitForSingleObject(thread, INFINITE);
    pump.RepostQuit();
    result = worker->result;
    return true;
}

uint8_t RunProcessing(const DispatchArguments& arguments, TExceptNotifyParams& params)
{
    auto processInline = [&] {
        return ProcessException(SystemProcessingHost(), arguments.object, arguments.address, arguments.language,
                                arguments.mode, arguments.module, arguments.outputKind, params);
    };
    if (IsLibraryModule() && (ModuleIsLoading() || ModuleIsUnloading() || ModuleEntryRunning()))
        return processInline(); // no thread can start or be waited for under the loader lock
    bool mayPump = !HasAncestorNamed(arguments.object, "EStackOverflow");
    if (TScryerModuleOptions* options = ModuleOptions()) {
        const HandlingOptionSet handling = options->HandlingOptions();
        if (handling.Has(HandlingOption::SuspendLibraryThreads) && !handling.Has(HandlingOption::KeepMainThreadRunning))
            mayPump = false;
    }
    auto* worker = new TExceptionThread;
    worker->object = arguments.object;
    worker->address = arguments.address;
    worker->language = arguments.language;
    worker->mode = arguments.mode;
    worker->module = arguments.module;
    worker->outputKind = arguments.outputKind;
    worker->params = &params;
    worker->started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = worker->started ? StartLibraryThread(RunWorker, worker, true) : nullptr;
    if (!thread) {
        worker->references = 1;
        Release(worker);
        return processInline();
    }
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    ResumeThread(thread);
    SetProcessingThread(GetCurrentThreadId());
    uint8_t result = kNotHandled;
    const bool waited = WaitForWorker(worker, thread, mayPump, result);
    SetProcessingThread(0);
    CloseHandle(thread);
    Release(worker);
    return waited ? result : processInline();
}

} // namespace

uint8_t DispatchException(const DispatchArguments& arguments)
{
    uint8_t result = kNotHandled;
    if (!RawStackSnapshotsStarted() || HasAncestorNamed(arguments.object, "EAbort"))
        return result;
    // The reserve gives processing room when memory ran out; it is held again afterwards (only
    // when it was held: a module that never reserved it does not start now).
    struct Reserve {
        bool held = EmergencyMemory() != nullptr;
        Reserve() { ReleaseEmergencyMemory(); }
        ~Reserve()
        {
            if (held)
                ReserveEmergencyMemory();
        }
    } reserve;
    // Looked at before the main lock: the processing's worker runs while the raising thread holds
    // it, and an exception inside the processing must not wait for it.
    ThreadBlock* block = CurrentThreadBlock();
    if (block->DispatchActive)
        return kHandled; // raised inside the processing of this thread's own exception
    std::lock_guard<ProcessingLock> hold(ProcessingMainLock());
    DispatchScope scope(block);
    TScryerModuleOptions* options = ModuleOptions();
    if (!options)
        return result;
    if (!options->HandlingOptions().Has(HandlingOption::HandleSafecall) &&
        ExceptionObjectMessage(arguments.object).find(kSafeCallPrefix) != std::string::npos)
        return kHandled;
    if (!options->Enabled())
        return result;

    TExceptNotifyParams params;
    params.handled = arguments.handled;
    params.context = arguments.context;
    params.record = arguments.record;
    params.stackList = arguments.stackList;
    params.stackTop = arguments.stackTop ? arguments.stackTop : uint32_t(StackTop());
    params.stackPointer = arguments.stackPointer ? arguments.stackPointer
                          : block->EspAtRaise    ? block->EspAtRaise
                                                 : uint32_t(StackPointer());
    const uint32_t current = GetCurrentThreadId();
    params.threadId = arguments.threadId                              ? arguments.threadId
                      : current == FreezeThreadId() && MainThreadId() ? MainThreadId()
                                                                      : current;
    params.focusedClass = FocusedControlClass();
    params.focusedText = FocusedControlText();
    // The record and registers the raising thread kept, when they are this exception's.
    if (!params.record && !params.context && params.threadId == current && arguments.address &&
        uint32_t(uintptr_t(reinterpret_cast<const EXCEPTION_RECORD*>(block->Record)->ExceptionAddress)) ==
            arguments.address) {
        params.record = block->Record;
        params.context = block->Context;
    }
    if (!params.stackList && params.threadId == current) {
        // The snapshot of this raise (taken where it was raised, or 5 bytes before the return
        // address of a throw); an older raise's snapshot would show another stack.
        auto snapshot = std::make_shared<RawStackCopy>();
        if (CopyOwnRawStackSnapshot(*snapshot) && !snapshot->bytes.empty() && arguments.address &&
            (snapshot->raiseAddress == arguments.address || snapshot->raiseAddress == arguments.address - 5))
            params.raiseSnapshot = std::move(snapshot);
    }
    // The warnings and internal failures of this processing name where the exception was raised:
    // for a C++ exception the throw's call, 5 bytes before the return address the hook saw.
    struct CurrentAddress {
        explicit CurrentAddress(const DispatchArguments& a)
        {
            SetCurrentExceptionAddress(a.language && a.address ? a.address - 5 : a.address);
        }
        ~CurrentAddress() { SetCurrentExceptionAddress(0); }
    } currentAddress(arguments);
    result = RunProcessing(arguments, params);
    block->ReportedObject = arguments.object;
    if (arguments.mode == kModeErrorCode)
        MarkSafeCallException(arguments.object);

    block->EspAtRaise = 0;
    RememberLastException(nullptr, 0, false);
    return result;
}

namespace {

// What the hooks' entries share, on the raising thread: one exception at a time (an exception
// raised while the same thread is notifying is ignored), the thread's last error kept, the
// exception remembered; `take` runs when the library takes the exception at all (handling on, the
// thread not excluded, a reportable object).
template <class Take> void Notify(const void* object, uint32_t address, bool language, bool handled, Take&& take)
{
    LibraryScope inside;
    ThreadBlock* block = CurrentThreadBlock();
    if (InterlockedCompareExchange(&block->NotifyGuard, 1, 0) != 0)
        return;
    const DWORD lastError = GetLastError();
    const std::string message = ExceptionObjectMessage(object);
    if (!(handled && LastExceptionObject()))
        RememberLastException(object, address, language, ClassOfObject(object), message.c_str());
    if (HandlingActive() && !IsThreadExcluded(GetCurrentThreadId()) && IsReportableObject(object))
        take(*block);
    SetLastError(lastError);
    InterlockedExchange(&block->NotifyGuard, 0);
}

} // namespace

void NotifyException(const void* object, uint32_t address, bool language, bool handled, bool knownUnhandled)
{
    Notify(object, address, language, handled, [&](ThreadBlock& block) {
        const uint32_t current = GetCurrentThreadId();
        RawStackCopy own;
        if (!CopyOwnRawStackSnapshot(own) || own.raiseAddress != address)
            SnapshotRawStack(address, false, block.EspAtRaise);
        ClearThreadReported(current);
        TScryerModuleOptions* options = ModuleOptions();
        const HandlingOptionSet handling = options ? options->HandlingOptions() : HandlingOptionSet();
        const uint32_t mainModule = uint32_t(uintptr_t(GetModuleHandleA(nullptr)));
        const bool mainCarriesLibrary = mainModule != RunningModuleHandle() && MainModuleHasData(mainModule);
        if (handled && !mainCarriesLibrary && current == MainThreadId())
            handled = !handling.Has(HandlingOption::HandleSafecall);
        uint8_t catchKind = 0;
        uint8_t caught = 0;
        const std::type_info* type = ClassOfObject(object);
        if (!knownUnhandled && type) {
            CatchQuery query;
            query.Thrown = type;
            query.Address = address;
            query.StackPointer = block.EspAtRaise;
            query.Force = handled;
            query.HandlingOptions = handling;
            query.MainModuleCarriesLibrary = mainCarriesLibrary;
            caught = PredictCatch(query, catchKind);
        }
        if (caught)
            return;
        if (block.EspAtRaise == 0)
            block.EspAtRaise = uint32_t(StackPointer());
        DispatchArguments arguments;
        arguments.object = object;
        arguments.address = address;
        arguments.language = language;
        arguments.mode = catchKind == 1 ? kModeErrorCode : kModeHook;
        arguments.module = RunningModuleHandle();
        DispatchException(arguments);
    });
}

void DispatchHandledException(const void* object, uint32_t address, bool language)
{
    Notify(object, address, language, true, [&](ThreadBlock&) {
        DispatchArguments arguments;
        arguments.object = object;
        arguments.address = address;
        arguments.language = language;
        arguments.handled = true;
        arguments.module = RunningModuleHandle();
        DispatchException(arguments);
    });
}

void ReportEscapingThreadException()
{
    // Called inside the thread procedure's catch: the exception is the current one.
    NotifiedException escaping = CurrentThrownException();
    const void* thrown = ThrownObjectOf(std::current_exception());
    if (!thrown || CurrentThreadBlock()->ReportedObject == thrown)
        return; // none, or reported where it was raised
    if (!escaping.Address) {
        const RememberedException last = LastRememberedCall();
        if (last.object == thrown)
            escaping.Address = last.address;
    }
    escaping.KnownUnhandled = true;
    NotifyException(escaping);
}

} // namespace scryer

namespace scryer {

// Makes no block: asked on every hand-over, also where the library is inactive.
bool ThreadIsDispatching()
{
    const ThreadBlock* block = ExistingThreadBlock();
    return block && block->DispatchActive;
}

void ConnectExceptionProcessing() { SetThreadExceptionReporter(ReportEscapingThreadException); }

} // namespace scryer
