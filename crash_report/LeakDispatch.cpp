/*
 * Hands a leak or memory-error report to an installed dispatch function. When none is set, it
 * wraps the message in a library exception object and passes it to DispatchException, with the
 * request's address, stack and module.
 */
#include "crash_report/LeakDispatch.h"

#include "crash_report/ExceptionDispatch.h"
#include "crash_report/LibraryExceptions.h"

#include <atomic>
#include <memory>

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
    // The processing names the class and the message from the object itself.
    std::unique_ptr<orv::Exception> object;
    // Only the two exact class names get their own types; any other name, an empty one included,
    // becomes EMemoryLeak.
    if (request.className == "EMemoryOverrun")
        object = std::make_unique<EMemoryOverrun>(request.message);
    else if (request.className == "EMultiFree")
        object = std::make_unique<EMultiFree>(request.message);
    else
        object = std::make_unique<EMemoryLeak>(request.message);
    // The object is owned here and freed on return, so arguments.object points to it only while
    // DispatchException runs.
    DispatchArguments arguments;
    arguments.object = object.get();
    arguments.address = request.address;
    arguments.stackList = request.stack;
    arguments.module = request.module;
    DispatchException(arguments);
}

} // namespace scryer
