/*
 * Holds one process-wide dispatch function and forwards each leak report to it; while none is set,
 * DispatchLeakException does nothing.
 */
#include "crash_report/leaks/LeakDispatch.h"

#include <atomic>

namespace scryer {
namespace {
std::atomic<LeakDispatchFunction> g_dispatch{nullptr};
}

void SetLeakDispatch(LeakDispatchFunction dispatch) { g_dispatch.store(dispatch); }

void DispatchLeakException(const LeakDispatchRequest& request)
{
    if (LeakDispatchFunction dispatch = g_dispatch.load())
        dispatch(request);
}

} // namespace scryer
