#include "crash_report/engine/ExceptionDispatch.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/SehGuard.h"

#include <exception>
#include <memory>

namespace scryer {

std::string ExceptionObjectMessage(const void* object)
{
    std::string message;
    // Exception classes derive from std::exception alone, so the object starts with it.
    if (IsValidObject(object) && HasAncestorNamed(object, "exception"))
        Guarded([&] { message = static_cast<const std::exception*>(object)->what(); });
    return message;
}

void DispatchLeakToProcessing(const LeakDispatchRequest& request)
{
    // The processing names the class and the message from the object itself.
    std::unique_ptr<orv::Exception> object;
    if (request.className == "EMemoryOverrun")
        object = std::make_unique<EMemoryOverrun>(request.message);
    else if (request.className == "EMultiFree")
        object = std::make_unique<EMultiFree>(request.message);
    else
        object = std::make_unique<EMemoryLeak>(request.message);
    DispatchArguments arguments;
    arguments.object = object.get();
    arguments.address = request.address;
    arguments.stackList = request.stack;
    arguments.module = request.module;
    DispatchException(arguments);
}

} // namespace scryer
