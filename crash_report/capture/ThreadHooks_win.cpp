// Every thread the module creates is created suspended, so that its record is in the list before
// its first instruction runs; the caller's own flags all go along, and only a caller that did not
// ask for a suspended thread gets it resumed here. Nothing here lets an exception out into the
// system's or the C run time's frames that call it.
#include "crash_report/capture/ThreadHooks_win.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/LibraryScope.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/ThreadTracking.h"

#include <cerrno>
#include <new>

namespace scryer {
namespace {

// The routine and parameter a substituted start procedure runs; the creator makes it, the new
// thread frees it. It travels as the thread's parameter, so a thread runs its routine even when
// its record has gone (purged by an ended thread's reused handle, or a list emptied meanwhile).
struct ThreadStart {
    ThreadRoutine routine;
    void* parameter;
};

// The library's own worker classes: their threads are not the program's.
const char* const kLibraryThreadClasses[] = {"TExceptionThread", "TFreezeThread", "TSendDialogThread", "TSendThread"};

uint32_t AsValue(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <class F> uint32_t CodeValue(F f) { return AsValue(reinterpret_cast<const void*>(f)); }

bool IsLibraryThreadObject(const void* object)
{
    for (const char* name : kLibraryThreadClasses)
        if (HasAncestorNamed(object, name))
            return true;
    return false;
}

uintptr_t StackPosition()
{
    uintptr_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    return esp;
}

// Purges ended threads and makes the record of a thread about to be created; null without memory.
std::unique_ptr<TScryerThreadRecord> NewRecord(uint32_t parameter)
{
    LibraryScope inside; // the list's memory is the library's, not the program's
    try {
        TrackedThreads().PurgeEndedThreads();
        auto record = TScryerThreadsList::NewThreadRecord();
        record->parameter = parameter;
        return record;
    } catch (...) {
        return nullptr;
    }
}

// Lists a created thread and passes it on to the main program.
void AddCreatedThread(std::unique_ptr<TScryerThreadRecord> record, DWORD id, HANDLE handle)
{
    if (!record)
        return;
    LibraryScope inside;
    try {
        record->threadId = id;
        record->handle = AsValue(handle);
        record->ownHandle = DuplicateThreadHandle(handle);
        const TScryerThreadRecordData data = ToRecordData(*record);
        {
            ThreadsListWriteLock lock(TrackedThreads());
            *TrackedThreads().AppendThreadRecord() = std::move(*record);
        }
        if (auto forward = MainModuleThreadExports().callCreateThread)
            forward(&data);
    } catch (...) {
        // Without memory the thread runs untracked.
    }
}

// The calling thread's stack from its current position up, at most kResumerStackLimit bytes;
// null when that range cannot be read.
std::shared_ptr<const std::vector<uint8_t>> CopyCallerStack()
{
    const uintptr_t position = StackPosition();
    const size_t length = ResumerStackLength(position, CurrentStackTop());
    const auto* from = reinterpret_cast<const void*>(position);
    if (length == 0 || !IsReadable(from, length))
        return nullptr;
    auto copy = std::make_shared<std::vector<uint8_t>>(length);
    if (!SafeRead(copy->data(), from, length))
        return nullptr;
    return copy;
}

int IndexOfThread(const TScryerThreadsList& list, HANDLE thread)
{
    // By the thread's id where the handle tells it: a closed handle's value may name another thread now.
    if (const DWORD id = GetThreadId(thread))
        return list.IndexOfThreadId(id);
    return list.IndexOfHandle(AsValue(thread));
}

// Records the calling thread as the one that resumes thread, with a copy of its stack, and passes
// the record on to the main program.
void RecordResumer(HANDLE thread)
{
    if (!ThreadTrackingActive())
        return;
    LibraryScope inside;
    if (const ThreadBlock* block = ExistingThreadBlock(); block && block->SuspendedByLibrary)
        return;
    try {
        auto stack = CopyCallerStack();
        TScryerThreadsList& list = TrackedThreads();
        TScryerThreadRecordData data{};
        int index;
        {
            ThreadsListWriteLock lock(list);
            index = IndexOfThread(list, thread);
            if (index >= 0) {
                TScryerThreadRecord* record = list.Items(size_t(index));
                record->resumedBy = GetCurrentThreadId();
                record->callerStack = stack;
                record->callerStackLength = stack ? uint32_t(stack->size()) : 0;
                data = ToRecordData(*record);
            }
        }
        if (index >= 0)
            if (auto forward = MainModuleThreadExports().callResumeThread)
                forward(thread, &data);
    } catch (...) {
        // The resume itself must still happen.
    }
}

// The calling thread's record leaves the list, and the main program hears of it.
void RemoveCallingThread()
{
    if (!ThreadTrackingActive())
        return;
    try {
        TrackedThreads().RemoveCurrentThread();
    } catch (...) {
    }
    if (!ModuleIsUnloading())
        if (auto forward = MainModuleThreadExports().callExitThread)
            forward();
}

ThreadStart* NewThreadStart(ThreadRoutine routine, void* parameter)
{
    return new (std::nothrow) ThreadStart{routine, parameter};
}

// The start procedures' common body.
unsigned RunTrackedThread(void* parameter)
{
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    if (ThreadTrackingActive()) {
        TScryerThreadsList& list = TrackedThreads();
        ThreadsListWriteLock lock(list);
        const int index = list.IndexOfThreadId(GetCurrentThreadId());
        if (index >= 0)
            list.Items(size_t(index))->stackTop = static_cast<uint32_t>(CurrentStackTop());
    }
    unsigned result;
    try {
        result = start.routine(start.parameter);
    } catch (...) {
        // The report is made while the thrower's state is still known; the thread then ends here
        // unwound, with its locks and objects released, instead of in std::terminate.
        ReportThreadException();
        result = 1;
    }
    RemoveCallingThread();
    return result;
}

} // namespace

HANDLE WINAPI CreateThreadHook(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                               LPVOID parameter, DWORD flags, LPDWORD threadId)
{
    const ThreadFunctions& real = RealThreadFunctions();
    if (!ThreadTrackingActive() || !routine)
        return real.createThread(security, stackSize, routine, parameter, flags, threadId);
    ThreadStart* start = NewThreadStart(reinterpret_cast<ThreadRoutine>(routine), parameter);
    auto record = NewRecord(AsValue(parameter));
    if (!start || !record) {
        delete start;
        return real.createThread(security, stackSize, routine, parameter, flags, threadId);
    }
    record->plainRoutine = CodeValue(routine);
    DWORD id = 0;
    HANDLE handle = real.createThread(security, stackSize, ThreadProcWrapper, start, flags | CREATE_SUSPENDED, &id);
    if (threadId)
        *threadId = id;
    if (!handle) {
        const DWORD error = GetLastError();
        delete start;
        SetLastError(error);
        return handle;
    }
    AddCreatedThread(std::move(record), id, handle);
    if (!(flags & CREATE_SUSPENDED))
        ResumeThreadHook(handle);
    return handle;
}

uintptr_t __cdecl BeginThreadExHook(void* security, unsigned stackSize, ThreadRoutine routine, void* parameter,
                                    unsigned flags, unsigned* threadId)
{
    const ThreadFunctions& real = RealThreadFunctions();
    if (!ThreadTrackingActive() || !routine)
        return real.beginThreadEx(security, stackSize, routine, parameter, flags, threadId);
    auto record = NewRecord(AsValue(parameter));
    if (!record)
        return real.beginThreadEx(security, stackSize, routine, parameter, flags, threadId);
    record->startRoutine = CodeValue(routine);
    ThreadRoutine startRoutine = routine;
    void* startParameter = parameter;
    ThreadStart* start = nullptr;
    bool libraryThread = false;
    const ThreadClassInfo threadClass = RegisteredThreadClass();
    if (threadClass.procedure && reinterpret_cast<void*>(routine) == threadClass.procedure) {
        // An object of the thread class: its run method is wrapped, its procedure runs as it is.
        record->threadObject = parameter;
        libraryThread = IsLibraryThreadObject(parameter);
        if (!libraryThread)
            record->savedSlot = AsValue(WrapExecuteSlot(parameter));
    } else {
        start = NewThreadStart(routine, parameter);
        if (!start)
            return real.beginThreadEx(security, stackSize, routine, parameter, flags, threadId);
        startRoutine = ThreadWrapperProc;
        startParameter = start;
    }
    unsigned id = 0;
    const uintptr_t handle =
        real.beginThreadEx(security, stackSize, startRoutine, startParameter, flags | CREATE_SUSPENDED, &id);
    if (threadId)
        *threadId = id;
    if (!handle) {
        const DWORD error = GetLastError();
        const int crtError = errno;
        delete start;
        SetLastError(error);
        errno = crtError;
        return handle;
    }
    if (!libraryThread)
        AddCreatedThread(std::move(record), id, reinterpret_cast<HANDLE>(handle));
    if (!(flags & CREATE_SUSPENDED))
        ResumeThreadHook(reinterpret_cast<HANDLE>(handle));
    return handle;
}

DWORD WINAPI ResumeThreadHook(HANDLE thread)
{
    RecordResumer(thread);
    return RealThreadFunctions().resumeThread(thread);
}

void WINAPI ExitThreadHook(DWORD exitCode)
{
    RemoveCallingThread();
    RealThreadFunctions().exitThread(exitCode);
}

void __cdecl EndThreadExHook(unsigned exitCode)
{
    RemoveCallingThread();
    RealThreadFunctions().endThreadEx(exitCode);
}

DWORD WINAPI ThreadProcWrapper(void* start) { return RunTrackedThread(start); }

unsigned __stdcall ThreadWrapperProc(void* start) { return RunTrackedThread(start); }

void __attribute__((thiscall)) ThreadExecuteWrapper(void* object)
{
    void* saved = nullptr;
    bool ownThread = false;
    {
        TScryerThreadsList& list = TrackedThreads();
        ThreadsListWriteLock lock(list);
        const int index = list.IndexOfThreadObject(object);
        if (index >= 0) {
            TScryerThreadRecord* record = list.Items(size_t(index));
            record->stackTop = static_cast<uint32_t>(CurrentStackTop());
            saved = reinterpret_cast<void*>(static_cast<uintptr_t>(record->savedSlot));
            ownThread = record->threadId == GetCurrentThreadId();
        }
    }
    // An object whose start went unrecorded still runs its method.
    if (!saved)
        saved = SavedExecuteOf(*static_cast<void* const*>(object));
    if (!saved)
        return;
    using RunMethod = void(__attribute__((thiscall))*)(void*);
    try {
        reinterpret_cast<RunMethod>(saved)(object);
    } catch (...) {
        // Reported from the thread itself, then on to the class's own procedure, which ends the
        // thread with it as it would without the library.
        if (ownThread)
            ReportThreadException();
        throw;
    }
}

} // namespace scryer
