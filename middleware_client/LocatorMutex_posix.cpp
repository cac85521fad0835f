#include "middleware_client/LocatorMutex.h"

#include <mutex>

namespace orv {

// Natively the lock is the process's own.
LocatorMutex::LocatorMutex()
{
    static std::mutex lock;
    lock.lock();
    handle_ = &lock;
}

LocatorMutex::~LocatorMutex() { static_cast<std::mutex*>(handle_)->unlock(); }

} // namespace orv
