#include "crash_report/LeakDispatch.h"

#include "crash_report/ProcessingPlaceholder.h"

#include <atomic>

namespace scryer {
namespace {
std::atomic<LeakDispatchFunction> g_dispatch{nullptr};
}

void SetLeakDispatch(LeakDispatchFunction dispatch) { g_dispatch.store(dispatch); }

void DispatchLeakException(const LeakDispatchRequest& request)
{
    if (LeakDispatchFunction dispatch = g_dispatch.load()) {
        dispatch(request);
        return;
    }
    DispatchRequest placeholder;
    placeholder.address = request.address;
    placeholder.stack = request.stack;
    placeholder.module = request.module;
    PlaceholderDispatch(placeholder);
}

} // namespace scryer
