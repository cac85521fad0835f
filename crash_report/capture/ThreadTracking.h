// Thread tracking: the library learns of every thread its module creates. Hooks of the module's
// own import slots for thread creation (kernel32 CreateThread, msvcrt _beginthreadex), resumption
// (ResumeThread) and exit (ExitThread, _endthreadex) keep the threads list, start each thread
// through a procedure of the library's own that records it and catches what escapes it, and keep
// a copy of the stack of the thread that let each one run. When the main program carries the
// library too, every change is passed on to it through its exports (ThreadExports_win.h).
#pragma once

#include "crash_report/modules/ScryerThreadsList.h"

#include <cstddef>
#include <cstdint>

namespace scryer {

// A resumer's stack is copied from its stack position upwards, at most this many bytes (as much
// as a call-stack scan ever reads).
constexpr size_t kResumerStackLimit = 102400;

// Patches the thread slots of module's import table (the ones it has) and records the calling
// thread as the main thread. False when module is null or tracking already runs.
bool StartThreadTracking(void* module);
// Puts every patched import and virtual slot back and empties the list. Threads already started
// run on through the library's procedure, which holds nothing of the module's state by then.
void StopThreadTracking();
bool ThreadTrackingActive();

// The tracked threads (the main thread first).
TScryerThreadsList& TrackedThreads();
// Clears the thread's reported flag: a new exception of the thread is taken in, which the end of
// its catch may report (TScryerThreadsList::MarkThreadReported). Nothing while tracking is off.
void ClearThreadReported(uint32_t threadId);

// Called by the program carrying the library, once per thread class it has.
// The program's thread class: a thread started through _beginthreadex with threadProcedure runs
// the object passed as its parameter, whose run method sits in virtual slot executeSlot (thiscall,
// no arguments). Its objects' run methods are then wrapped so that an exception escaping one is
// reported from the thread before it goes on into threadProcedure.
void RegisterThreadClass(void* threadProcedure, int executeSlot);

// Called inside the catch of a tracked thread's procedure (or of a wrapped run method) with the
// escaping exception current; the exception processing sets it.
using ThreadExceptionReporter = void (*)();
void SetThreadExceptionReporter(ThreadExceptionReporter reporter);

// The thread that started tracking (the one that loaded the module).
uint32_t MainThreadId();
bool IsMainThreadRecord(const TScryerThreadRecord& record);
// The main thread or one that runs an object of the thread class.
bool IsLibraryThread(const TScryerThreadRecord& record);
// The same against a given main thread.
bool IsMainThreadRecord(const TScryerThreadRecord& record, uint32_t mainThreadId);
bool IsLibraryThread(const TScryerThreadRecord& record, uint32_t mainThreadId);

// Bytes of a resumer's stack to copy: from position up to top, at most kResumerStackLimit; 0 when
// top does not lie above position.
size_t ResumerStackLength(uintptr_t position, uintptr_t top);

} // namespace scryer
