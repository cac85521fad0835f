#include "crash_report/engine/ProcessingLock.h"

#include "crash_report/engine/MessagePump.h"

#include <windows.h>

namespace scryer {
namespace {

// A kernel mutex rather than a critical section: a window thread can wait for it and for its
// messages at once.
HANDLE Mutex()
{
    static HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return mutex;
}

} // namespace

void ProcessingLock::lock()
{
    HANDLE mutex = Mutex();
    if (!ThreadHasMessageQueue()) {
        WaitForSingleObject(mutex, INFINITE);
        return;
    }
    WaitingPump pump;
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjectsEx(1, &mutex, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0)
            break;
        if (pump.Enabled())
            pump.Round();
        else
            Sleep(10);
    }
    pump.RepostQuit();
}

void ProcessingLock::unlock() { ReleaseMutex(Mutex()); }

bool ProcessingLock::try_lock()
{
    const DWORD result = WaitForSingleObject(Mutex(), 0);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

ProcessingLock& ProcessingMainLock()
{
    static ProcessingLock lock;
    return lock;
}

} // namespace scryer
