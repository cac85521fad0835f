#include "middleware_client/LocatorMutex.h"

#include <windows.h>

namespace orv {

LocatorMutex::LocatorMutex()
{
    // Named, so every process of the machine waits on the same one; opened once per process.
    static HANDLE mutex = CreateMutexA(nullptr, FALSE, "ORV_SERVER_LOCATOR_LOCK");
    handle_ = mutex;
    if (handle_)
        WaitForSingleObject(handle_, INFINITE);
}

LocatorMutex::~LocatorMutex()
{
    if (handle_)
        ReleaseMutex(handle_);
}

} // namespace orv
