/*
 * Starts and stops tracking for one module. Start binds the real kernel32 and msvcrt functions and
 * finds the main program's exports. It records the calling thread as the main thread and points
 * the module's import slots at the hooks. Stop puts the slots back and empties the list. Shared
 * state sits in TrackingState under one mutex; the atomics are read by the hooks without that
 * lock. WrapExecuteSlot points a thread class's run slot at ThreadExecuteWrapper, and
 * SavedExecuteOf returns the method that was there before.
 */
#include "crash_report/capture/ThreadTracking.h"

#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/capture/ThreadHooks_win.h"
#include "crash_report/hooks/SHook.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace scryer {
namespace {

// Thread access the library needs: suspend and resume, read the context, query the exit code.
constexpr DWORD kOwnThreadAccess = THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION;

// One import slot kind the tracking patches.
struct ThreadSlot {
    const char* dll;
    const char* function;
    void* replacement;
};

// Each entry pairs a system function with the hook that replaces it in the module's imports.
const ThreadSlot kSlots[] = {
    {"kernel32.dll", "CreateThread", reinterpret_cast<void*>(CreateThreadHook)},
    {"kernel32.dll", "ResumeThread", reinterpret_cast<void*>(ResumeThreadHook)},
    {"kernel32.dll", "ExitThread", reinterpret_cast<void*>(ExitThreadHook)},
    {"msvcrt.dll", "_beginthreadex", reinterpret_cast<void*>(BeginThreadExHook)},
    {"msvcrt.dll", "_endthreadex", reinterpret_cast<void*>(EndThreadExHook)},
};

// The real function's address, written back by StopThreadTracking.
struct PatchedSlot {
    const ThreadSlot* slot;
    void* real;
};

// A wrapped vtable and the method that sat in its run slot.
struct WrappedClass {
    const void* vtable;
    void* previous;
};

// What the tracking keeps between its start and end. Wrapped classes stay recorded after the end:
// a thread that read a wrapped slot just before it was put back still finds the method to run.
struct TrackingState {
    // Guards every member below; Start and Stop also test g_active under it.
    std::mutex lock;
    HMODULE module = nullptr;
    std::vector<PatchedSlot> patched;
    std::vector<WrappedClass> wrapped;
    ThreadClassInfo threadClass;
    MainModuleExports mainExports;
};

// Atomics, so that hooks and reporters can read them without taking the state lock.
std::atomic<bool> g_active{false};
std::atomic<uint32_t> g_mainThread{0};
std::atomic<ThreadExceptionReporter> g_reporter{nullptr};
// Written only by BindRealFunctions during a start, under the state lock; read through
// RealThreadFunctions.
ThreadFunctions g_real;

TrackingState& State()
{
    // A function-local static, built on first use.
    static TrackingState state;
    return state;
}

void* SystemFunction(const char* dll, const char* name)
{
    HMODULE module = GetModuleHandleA(dll);
    // GetModuleHandleA does not load a DLL: one not yet loaded gives null.
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

void BindRealFunctions()
{
    g_real.createThread = reinterpret_cast<CreateThreadFn>(SystemFunction("kernel32.dll", "CreateThread"));
    g_real.resumeThread = reinterpret_cast<ResumeThreadFn>(SystemFunction("kernel32.dll", "ResumeThread"));
    g_real.exitThread = reinterpret_cast<ExitThreadFn>(SystemFunction("kernel32.dll", "ExitThread"));
    g_real.beginThreadEx = reinterpret_cast<BeginThreadExFn>(SystemFunction("msvcrt.dll", "_beginthreadex"));
    g_real.endThreadEx = reinterpret_cast<EndThreadExFn>(SystemFunction("msvcrt.dll", "_endthreadex"));
}

// The main program's exports, when it is another module than this one and carries the library.
MainModuleExports FindMainModuleExports(HMODULE module)
{
    MainModuleExports exports;
    HMODULE main = GetModuleHandleA(nullptr);
    // When the library is the main program itself, the exports stay default.
    if (!main || main == module)
        return exports;
    const auto find = [main](const char* name) { return reinterpret_cast<void*>(GetProcAddress(main, name)); };
    // A missing export leaves its entry null, because GetProcAddress returns null for it.
    exports.callCreateThread = reinterpret_cast<decltype(exports.callCreateThread)>(find("ScryerLog_CallCreateThread"));
    exports.callResumeThread = reinterpret_cast<decltype(exports.callResumeThread)>(find("ScryerLog_CallResumeThread"));
    exports.callExitThread = reinterpret_cast<decltype(exports.callExitThread)>(find("ScryerLog_CallExitThread"));
    return exports;
}

void AddMainThreadRecord()
{
    auto record = TScryerThreadsList::NewThreadRecord();
    record->threadId = GetCurrentThreadId();
    // GetCurrentThread gives a pseudo-handle that means the current thread wherever it is used, so
    // a real handle with kOwnThreadAccess is duplicated for other threads to use.
    record->ownHandle = DuplicateThreadHandle(GetCurrentThread());
    record->handle = record->LiveHandle();
    record->stackTop = static_cast<uint32_t>(CurrentStackTop());
    ThreadsListWriteLock lock(TrackedThreads());
    *TrackedThreads().AppendThreadRecord() = std::move(*record);
}

} // namespace

const ThreadFunctions& RealThreadFunctions() { return g_real; }

bool StartThreadTracking(void* module)
{
    TrackingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // A second start while tracking runs is refused.
    if (!module || g_active)
        return false;
    state.module = static_cast<HMODULE>(module);
    BindRealFunctions();
    state.mainExports = FindMainModuleExports(state.module);
    g_mainThread = GetCurrentThreadId();
    AddMainThreadRecord();
    // The module's image base, from which HookModuleImport finds its import table.
    const auto base = reinterpret_cast<uintptr_t>(module);
    for (const ThreadSlot& slot : kSlots) {
        void* real = SystemFunction(slot.dll, slot.function);
        if (!real)
            continue;
        // A module has slots only for what its code calls: a missing one is no error.
        if (HookModuleImport(base, slot.dll, real, true, true, slot.function, slot.replacement))
            state.patched.push_back({&slot, real});
    }
    // Set only after the patching; the start succeeds even when no slot was patched.
    g_active = true;
    return true;
}

void StopThreadTracking()
{
    TrackingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!g_active)
        return;
    // Cleared first, so a WrapExecuteSlot waiting on the lock refuses once it gets it.
    g_active = false;
    const auto base = reinterpret_cast<uintptr_t>(state.module);
    for (const PatchedSlot& p : state.patched)
        HookModuleImport(base, p.slot->dll, p.slot->replacement, true, true, p.slot->function, p.real);
    state.patched.clear();
    for (const WrappedClass& c : state.wrapped)
        RestoreVirtualSlot(const_cast<void*>(c.vtable), state.threadClass.executeSlot);
    {
        ThreadsListWriteLock lock(TrackedThreads());
        TrackedThreads().Clear();
    }
    state.module = nullptr;
    state.mainExports = {};
}

bool ThreadTrackingActive() { return g_active; }

TScryerThreadsList& TrackedThreads()
{
    static TScryerThreadsList list;
    return list;
}

void RegisterThreadClass(void* threadProcedure, int executeSlot)
{
    TrackingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Replaces any earlier registration, whether tracking runs or not.
    state.threadClass = {threadProcedure, executeSlot};
}

ThreadClassInfo RegisteredThreadClass()
{
    TrackingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.threadClass;
}

void* WrapExecuteSlot(const void* object)
{
    const void* vtable = nullptr;
    // The object's first word is read as its vtable before the lock is taken; a failed read or a
    // null vtable gives null.
    if (!SafeReadValue(object, vtable) || !vtable)
        return nullptr;
    TrackingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Nothing is wrapped when tracking is off or the slot index is negative.
    if (!g_active || state.threadClass.executeSlot < 0)
        return nullptr;
    for (const WrappedClass& c : state.wrapped)
        if (c.vtable == vtable) {
            // Wrapped before (and maybe put back by an earlier end): wrap again, keep the method.
            PatchVirtualSlot(const_cast<void*>(vtable), state.threadClass.executeSlot,
                             reinterpret_cast<void*>(ThreadExecuteWrapper));
            return c.previous;
        }
    void* previous = PatchVirtualSlot(const_cast<void*>(vtable), state.threadClass.executeSlot,
                                      reinterpret_cast<void*>(ThreadExecuteWrapper));
    // A null result from the patch records nothing.
    if (previous)
        state.wrapped.push_back({vtable, previous});
    return previous;
}

void* SavedExecuteOf(const void* vtable)
{
    TrackingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (const WrappedClass& c : state.wrapped)
        if (c.vtable == vtable)
            return c.previous;
    return nullptr;
}

void SetThreadExceptionReporter(ThreadExceptionReporter reporter) { g_reporter = reporter; }

void ReportThreadException()
{
    // Loaded once, so a concurrent SetThreadExceptionReporter cannot change it between the test
    // and the call.
    if (ThreadExceptionReporter reporter = g_reporter.load())
        reporter();
}

uint32_t MainThreadId() { return g_mainThread; }

const MainModuleExports& MainModuleThreadExports() { return State().mainExports; }

std::shared_ptr<void> DuplicateThreadHandle(HANDLE thread)
{
    HANDLE own = nullptr;
    // A null handle or a failed duplication gives null.
    if (!thread || !DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, kOwnThreadAccess, FALSE, 0))
        return nullptr;
    // The handle is closed when its last holder lets go of it.
    return std::shared_ptr<void>(own, [](void* h) { CloseHandle(h); });
}

// StackBase is the highest address of the calling thread's stack.
uintptr_t CurrentStackTop() { return reinterpret_cast<uintptr_t>(CurrentTib()->StackBase); }

} // namespace scryer
