// The entry points of the thread-tracking test module (test_crash_threads_dll.dll), a module of
// our own that carries the library and tracks its own threads.
#pragma once

#include "crash_report/capture/ThreadRecordData.h"

#include <windows.h>

// Left on the stack of the module's code that creates or resumes a thread: the resumer stack copy
// shows it.
constexpr DWORD kResumerMarker = 0x5EED7A6E;

// What a test thread does.
struct ThreadTask {
    HANDLE release = nullptr; // waited for before the routine returns (null: no wait)
    int ending = 0;           // 0 return 7, 1 throw std::runtime_error("thread failure"),
                              // 2 ExitThread(5), 3 _endthreadex(6)
    volatile LONG ran = 0;
    volatile DWORD stackReserve = 0; // the thread's stack reservation, as it measured it
    volatile DWORD threadId = 0;
};

enum ThreadKind { kCreateThread = 0, kBeginThreadEx = 1 };

extern "C" {
// Starts the hook unit and the tracking of this module, with a counting reporter and the module's
// thread class registered. 1 on success.
int ThreadsStart();
void ThreadsStop();
HANDLE ThreadsCreate(int kind, DWORD flags, DWORD stackSize, ThreadTask* task, DWORD* id);
// Creates from a stack that holds more than the resumer copy limit.
HANDLE ThreadsCreateDeep(ThreadTask* task, DWORD* id);
DWORD ThreadsResume(HANDLE thread);
// Resumes as the library's processing does, with the calling thread marked as suspending the others.
DWORD ThreadsResumeForLibrary(HANDLE thread);
// A std::thread running task (its id lands in the task). ThreadsJoinStd joins it.
void ThreadsStdThread(ThreadTask* task);
void ThreadsJoinStd();
// The record of thread id in the module's list (1), or 0. Its stack copy stays valid while listed.
int ThreadsRecord(DWORD id, scryer::TScryerThreadRecordData* out);
int ThreadsCount();
DWORD ThreadsMainThread();
// Reports made so far, with the thread and the message of the last.
int ThreadsReports(DWORD* lastThread, char* lastMessage, int size);

// Objects of the module's thread class (or of a class named like one of the library's own
// workers). The object stays until ThreadsFreeObjects.
void* ThreadsNewObject(int libraryClass, int throws, HANDLE release);
HANDLE ThreadsStartObject(void* object, DWORD* id);
// Runs the object's run method on the calling thread (its class's slot as it is now).
void ThreadsRunObjectHere(void* object);
// Whether its run method ran, and the fatal exception its thread procedure kept ("" for none).
int ThreadsObjectRan(void* object, char* fatal, int size);
void ThreadsFreeObjects();
// The run-method slot of the thread class's virtual table, and its address.
void* ThreadsExecuteSlotValue();
}
