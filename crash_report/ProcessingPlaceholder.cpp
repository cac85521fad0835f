/*
 * Dispatch always answers kNotHandled; the main lock is one function-static recursive mutex.
 */
#include "crash_report/ProcessingPlaceholder.h"

namespace scryer {

uint8_t PlaceholderDispatch(const DispatchRequest&) { return kNotHandled; }

std::recursive_mutex& PlaceholderMainLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace scryer
