// A module of our own that carries the library and tracks its own threads: its code creates,
// resumes and ends threads through its own import table, as any module's code does.
#include "threads_module.h"

#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/ThreadHooks_win.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/ThreadExports_win.h"
#include "crash_report/hooks/SHook.h"

#include <process.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace scryer;

namespace threads_test {

// A thread class as a class library has it: the object's thread runs ThreadProc, which calls the
// virtual run method and keeps what escapes it as the thread's fatal exception.
class WorkerThread {
public:
    // With release null the run method doesn't wait; throws makes it throw once it has run.
    WorkerThread(bool throws, HANDLE release) : throws_(throws), release_(release) {}
    virtual void Execute()
    {
        // The flag is set first, so an observer knows the method started before it blocks on
        // release.
        ran_ = 1;
        if (release_)
            WaitForSingleObject(release_, 10000);
        if (throws_)
            throw std::runtime_error("run method failure");
    }
    virtual ~WorkerThread() = default;

    // Runs as the _beginthreadex routine with the object as argument. A std::exception escaping
    // the run method is kept in fatal_ and ends the thread with code 2; otherwise the code is 0.
    static unsigned __stdcall ThreadProc(void* self)
    {
        auto* thread = static_cast<WorkerThread*>(self);
        try {
            thread->Execute();
        } catch (const std::exception& e) {
            thread->fatal_ = e.what();
            return 2;
        }
        return 0;
    }

    bool throws_;
    HANDLE release_;
    // Read by other threads through ThreadsObjectRan, hence volatile.
    volatile LONG ran_ = 0;
    std::string fatal_;
};

// Named like one of the library's own workers.
class TFreezeThread : public WorkerThread {
public:
    using WorkerThread::WorkerThread;
};

} // namespace threads_test

namespace {

using threads_test::WorkerThread;

// Guards the three report fields below, which the reporter writes on any thread and ThreadsReports
// reads.
std::mutex g_lock;
int g_reports = 0;
DWORD g_lastReportThread = 0;
std::string g_lastReportMessage;
// Each std::thread must be joined before the vector is cleared, or its destructor calls
// std::terminate.
std::vector<std::thread> g_stdThreads;
// Owns every object from ThreadsNewObject until ThreadsFreeObjects clears the vector.
std::vector<std::unique_ptr<WorkerThread>> g_objects;

// Must be called while an exception is being handled: `throw;` rethrows it to read its message,
// and anything other than std::exception is logged as "?".
void CountReport()
{
    std::string message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "?";
    }
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_reports;
    g_lastReportThread = GetCurrentThreadId();
    g_lastReportMessage = message;
}

// Under the Itanium C++ ABI, a pointer to a virtual member holds 1 plus the method's byte offset
// in the virtual table. On 32 bits an offset of 4 gives raw 5, and (5 - 1) / 4 = slot 1.
int ExecuteSlot()
{
    auto method = &WorkerThread::Execute;
    uintptr_t raw;
    std::memcpy(&raw, &method, sizeof raw);
    return int((raw - 1) / sizeof(void*));
}

// In this ABI the object's first word is its virtual-table pointer. The table outlives the probe,
// so the returned pointer stays valid.
void** WorkerVtable()
{
    WorkerThread probe(false, nullptr);
    void** vtable;
    std::memcpy(&vtable, &probe, sizeof vtable);
    return vtable;
}

// Finds the allocation holding a local of the current stack, then adds up the consecutive non-free
// regions of that same allocation, reserved and committed alike.
DWORD StackReservation()
{
    MEMORY_BASIC_INFORMATION info;
    volatile int here = 0;
    VirtualQuery(const_cast<int*>(&here), &info, sizeof info);
    auto* base = static_cast<char*>(info.AllocationBase);
    size_t total = 0;
    while (VirtualQuery(base + total, &info, sizeof info) && info.AllocationBase == base && info.State != MEM_FREE)
        total += info.RegionSize;
    return DWORD(total);
}

// The id and the reservation are stored before ran is set with a full barrier, so a waiter that
// sees ran also sees them.
unsigned RunTask(ThreadTask* task)
{
    task->stackReserve = StackReservation();
    task->threadId = GetCurrentThreadId();
    InterlockedExchange(&task->ran, 1);
    if (task->release)
        WaitForSingleObject(task->release, 10000);
    // ExitThread and _endthreadex never return, and a throw leaves RunTask, so only ending 0
    // reaches return 7.
    switch (task->ending) {
    case 1: throw std::runtime_error("thread failure");
    case 2: ExitThread(5);
    case 3: _endthreadex(6);
    }
    return 7;
}

// Two entry points with the signatures CreateThread and _beginthreadex each expect, both running
// the same task.
DWORD WINAPI PlainRoutine(void* task) { return RunTask(static_cast<ThreadTask*>(task)); }
unsigned __stdcall CrtRoutine(void* task) { return RunTask(static_cast<ThreadTask*>(task)); }

// Each level holds a 64 KiB buffer. Reading filler[0] after the inner call keeps that frame live
// across it, and noinline keeps the frames apart, so depth 3 stacks four frames.
__attribute__((noinline)) HANDLE CreateDeep(ThreadTask* task, DWORD* id, int depth)
{
    volatile char filler[64 * 1024];
    filler[0] = char(depth);
    HANDLE thread = depth > 0 ? CreateDeep(task, id, depth - 1) : CreateThread(nullptr, 0, PlainRoutine, task, 0, id);
    return filler[0] == char(depth) ? thread : nullptr;
}

} // namespace

extern "C" {

int ThreadsStart()
{
    HMODULE self = nullptr;
    // The module is found from the address of its own function, so tracking patches this module's
    // imports and not the program's.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThreadsStart), &self);
    InitHooks();
    StartThreadBlocks();
    // The reporter and the thread class are set up before tracking begins, so threads created from
    // then on find them.
    SetThreadExceptionReporter(CountReport);
    RegisterThreadClass(reinterpret_cast<void*>(&WorkerThread::ThreadProc), ExecuteSlot());
    return StartThreadTracking(self) ? 1 : 0;
}

void ThreadsStop()
{
    // Stops in the reverse order of ThreadsStart, with tracking first.
    StopThreadTracking();
    DoneHooks();
    EndThreadBlocks();
}

HANDLE ThreadsCreate(int kind, DWORD flags, DWORD stackSize, ThreadTask* task, DWORD* id)
{
    // A volatile local, written before and read after the creation call, so it sits in this
    // frame's stack while the create hook copies it.
    volatile DWORD marker = kResumerMarker;
    HANDLE thread;
    if (kind == kCreateThread)
        thread = CreateThread(nullptr, stackSize, PlainRoutine, task, flags, id);
    else
        thread = reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, stackSize, CrtRoutine, task, flags, reinterpret_cast<unsigned*>(id)));
    return marker == kResumerMarker ? thread : nullptr;
}

DWORD ThreadsResumeForLibrary(HANDLE thread)
{
    ThreadBlock* block = CurrentThreadBlock();
    // The flag stays set only around this one resume, so other resumes from this thread are
    // treated as the caller's own again.
    block->SuspendedByLibrary = true;
    const DWORD previous = ResumeThread(thread);
    block->SuspendedByLibrary = false;
    return previous;
}

HANDLE ThreadsCreateDeep(ThreadTask* task, DWORD* id) { return CreateDeep(task, id, 3); }

DWORD ThreadsResume(HANDLE thread)
{
    volatile DWORD marker = kResumerMarker;
    const DWORD previous = ResumeThread(thread);
    return marker == kResumerMarker ? previous : DWORD(-2);
}

void ThreadsStdThread(ThreadTask* task)
{
    volatile DWORD marker = kResumerMarker;
    // The std::thread is constructed here, so its creation runs below this frame and the marker.
    g_stdThreads.emplace_back([task] { RunTask(task); });
    (void)marker;
}

void ThreadsJoinStd()
{
    for (auto& t : g_stdThreads)
        t.join();
    g_stdThreads.clear();
}

// Looks up and converts the record under the list's read lock. The data then refers to the stack
// copy, which stays valid only while the thread is listed.
int ThreadsRecord(DWORD id, TScryerThreadRecordData* out)
{
    TScryerThreadsList& list = TrackedThreads();
    list.BeginRead();
    const int index = list.IndexOfThreadId(id);
    if (index >= 0)
        *out = ToRecordData(*list.Items(size_t(index)));
    list.EndRead();
    return index >= 0;
}

int ThreadsCount()
{
    TScryerThreadsList& list = TrackedThreads();
    list.BeginRead();
    const int count = int(list.Count());
    list.EndRead();
    return count;
}

DWORD ThreadsMainThread() { return MainThreadId(); }

int ThreadsReports(DWORD* lastThread, char* lastMessage, int size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    *lastThread = g_lastReportThread;
    // snprintf cuts the message to size - 1 characters and always ends it with a null.
    std::snprintf(lastMessage, size_t(size), "%s", g_lastReportMessage.c_str());
    return g_reports;
}

void* ThreadsNewObject(int libraryClass, int throws, HANDLE release)
{
    std::unique_ptr<WorkerThread> object;
    // A nonzero libraryClass gives a TFreezeThread, which shares WorkerThread's code and differs
    // only in its class name.
    if (libraryClass)
        object = std::make_unique<threads_test::TFreezeThread>(throws != 0, release);
    else
        object = std::make_unique<WorkerThread>(throws != 0, release);
    g_objects.push_back(std::move(object));
    return g_objects.back().get();
}

HANDLE ThreadsStartObject(void* object, DWORD* id)
{
    volatile DWORD marker = kResumerMarker;
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, WorkerThread::ThreadProc, object, 0, reinterpret_cast<unsigned*>(id)));
    return marker == kResumerMarker ? thread : nullptr;
}

// Calls through the virtual table, so it takes whatever entry the class holds at that moment,
// wrapped or original.
void ThreadsRunObjectHere(void* object) { static_cast<WorkerThread*>(object)->Execute(); }

int ThreadsObjectRan(void* object, char* fatal, int size)
{
    auto* thread = static_cast<WorkerThread*>(object);
    // Copies the kept message, "" when none was kept, cut to the buffer size.
    std::snprintf(fatal, size_t(size), "%s", thread->fatal_.c_str());
    return thread->ran_;
}

void ThreadsFreeObjects() { g_objects.clear(); }

// Read through volatile: the compiler would take the slot from the constant table it knows.
void* ThreadsExecuteSlotValue() { return const_cast<void* volatile*>(WorkerVtable())[ExecuteSlot()]; }

} // extern "C"
