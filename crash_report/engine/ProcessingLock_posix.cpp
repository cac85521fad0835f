/*
 * Serialises exception processing on POSIX with one process-wide recursive mutex, so the owning
 * thread can lock again without deadlock.
 */
#include "crash_report/engine/ProcessingLock.h"

#include <mutex>

namespace scryer {
namespace {

// A function-local static, so the mutex is built on first use.
std::recursive_mutex& Mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

void ProcessingLock::lock() { Mutex().lock(); }
void ProcessingLock::unlock() { Mutex().unlock(); }
bool ProcessingLock::try_lock() { return Mutex().try_lock(); }

ProcessingLock& ProcessingMainLock()
{
    static ProcessingLock lock;
    return lock;
}

} // namespace scryer
