#include "crash_report/engine/OverflowHandOff_win.h"

#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/engine/LibraryThread_win.h"
#include "crash_report/environment/LiveModules.h"

#include <initializer_list>

namespace scryer {
namespace {

// One hand-off at a time: a second overflowing thread waits for the first to be handled.
struct Standby {
    OverflowHandling handling = nullptr;
    HANDLE thread = nullptr;
    HANDLE posted = nullptr;  // auto-reset: a hand-off (or the stop) waits
    HANDLE handled = nullptr; // auto-reset: the hand-off was handled
    volatile long taken = 0;  // a thread is handing off
    volatile bool stop = false;
    EXCEPTION_POINTERS* pointers = nullptr;
    uint32_t threadId = 0;
    uint32_t stackTop = 0;
} gStandby;

DWORD WINAPI RunStandby(void*)
{
    for (;;) {
        WaitForSingleObject(gStandby.posted, INFINITE);
        if (gStandby.stop)
            return 0;
        gStandby.handling(gStandby.pointers, gStandby.threadId, gStandby.stackTop);
        SetEvent(gStandby.handled);
    }
}

void CloseHandles()
{
    for (HANDLE* handle : {&gStandby.thread, &gStandby.posted, &gStandby.handled}) {
        if (*handle)
            CloseHandle(*handle);
        *handle = nullptr;
    }
}

} // namespace

bool StartOverflowStandby(OverflowHandling handling)
{
    if (gStandby.thread)
        return true;
    // A library's start and end run under the loader's lock, where its own thread can neither be
    // waited for nor ended safely before its code is unmapped (Wine then crashes the process at
    // unload): a library carries no standby thread, and its overflows take the faulting thread's
    // path.
    if (IsLibraryModule(RunningModuleHandle()))
        return false;
    gStandby.handling = handling;
    gStandby.stop = false;
    gStandby.posted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    gStandby.handled = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (gStandby.posted && gStandby.handled)
        gStandby.thread = StartLibraryThread(RunStandby, nullptr);
    if (!gStandby.thread)
        CloseHandles();
    return gStandby.thread != nullptr;
}

void StopOverflowStandby()
{
    if (!gStandby.thread)
        return;
    gStandby.stop = true;
    SetEvent(gStandby.posted);
    WaitForSingleObject(gStandby.thread, INFINITE);
    CloseHandles();
}

bool HandOffOverflow(EXCEPTION_POINTERS* pointers)
{
    if (!gStandby.thread)
        return false;
    while (InterlockedCompareExchange(&gStandby.taken, 1, 0) != 0)
        Sleep(10);
    gStandby.pointers = pointers;
    gStandby.threadId = GetCurrentThreadId();
    gStandby.stackTop = uint32_t(uintptr_t(CurrentTib()->StackBase));
    SetEvent(gStandby.posted);
    WaitForSingleObject(gStandby.handled, INFINITE);
    InterlockedExchange(&gStandby.taken, 0);
    return true;
}

} // namespace scryer
