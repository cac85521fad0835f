// The hooks of thread creation, resumption and exit that thread tracking puts into its module's
// import slots, the start procedures they substitute, and what they share with the tracking's
// start and end (ThreadTracking_win.cpp).
#pragma once

#include "crash_report/capture/ThreadRecordData.h"
#include "crash_report/modules/ScryerThreadsList.h"

#include <windows.h>

#include <cstdint>

namespace scryer {

using CreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
using ResumeThreadFn = DWORD(WINAPI*)(HANDLE);
using ExitThreadFn = void(WINAPI*)(DWORD);
using ThreadRoutine = unsigned(__stdcall*)(void*);
using BeginThreadExFn = uintptr_t(__cdecl*)(void*, unsigned, ThreadRoutine, void*, unsigned, unsigned*);
using EndThreadExFn = void(__cdecl*)(unsigned);

// The system's functions, bound when tracking starts and kept after it ends: a thread may still be
// inside a hook when the slots are put back.
struct ThreadFunctions {
    CreateThreadFn createThread = nullptr;
    ResumeThreadFn resumeThread = nullptr;
    ExitThreadFn exitThread = nullptr;
    BeginThreadExFn beginThreadEx = nullptr;
    EndThreadExFn endThreadEx = nullptr;
};
const ThreadFunctions& RealThreadFunctions();

// The replacements, with the arguments and results of the functions they stand for.
HANDLE WINAPI CreateThreadHook(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                               LPVOID parameter, DWORD flags, LPDWORD threadId);
uintptr_t __cdecl BeginThreadExHook(void* security, unsigned stackSize, ThreadRoutine routine, void* parameter,
                                    unsigned flags, unsigned* threadId);
DWORD WINAPI ResumeThreadHook(HANDLE thread);
void WINAPI ExitThreadHook(DWORD exitCode);
void __cdecl EndThreadExHook(unsigned exitCode);

// Start procedures standing in for a plain routine (CreateThread) and for one given to
// _beginthreadex: they record the thread's stack top, run the routine inside the library's catch
// and drop the record when it returns.
DWORD WINAPI ThreadProcWrapper(void* start);
unsigned __stdcall ThreadWrapperProc(void* start);
// The run method put into the thread class's virtual slot.
void __attribute__((thiscall)) ThreadExecuteWrapper(void* object);

// The registered thread class (ThreadTracking.h).
struct ThreadClassInfo {
    void* procedure = nullptr;
    int executeSlot = -1;
};
ThreadClassInfo RegisteredThreadClass();
// Puts ThreadExecuteWrapper into the run-method slot of the object's class and returns the
// method it replaces (the one recorded before, when the class is wrapped already); null when the
// slot cannot be patched.
void* WrapExecuteSlot(const void* object);
// The run method recorded for a wrapped class; null for a class never wrapped.
void* SavedExecuteOf(const void* vtable);

// Calls the reporter set for escaping exceptions, inside the caller's catch.
void ReportThreadException();

// The main program's exports when it carries the library (null otherwise).
struct MainModuleExports {
    void(__stdcall* callCreateThread)(const void* record) = nullptr;
    void(__stdcall* callResumeThread)(void* handle, const void* record) = nullptr;
    void(__stdcall* callExitThread)() = nullptr;
};
const MainModuleExports& MainModuleThreadExports();

// The library's own duplicate of a thread handle (suspend, resume, context and query access),
// closed with the last record that holds it; null when it cannot be made.
std::shared_ptr<void> DuplicateThreadHandle(HANDLE thread);
// The calling thread's stack top (the highest address of its stack).
uintptr_t CurrentStackTop();

// The record as it crosses modules; its stack copy pointer stays valid while record lives.
TScryerThreadRecordData ToRecordData(const TScryerThreadRecord& record);
// Fills record from data. The stack copy is copied (the sender frees its own at its next resume);
// the handle fields and ownHandle are left to the caller.
void FromRecordData(const TScryerThreadRecordData& data, TScryerThreadRecord& record);

} // namespace scryer
