#include "crash_report/ExceptionDispatch.h"

#include "crash_report/ClassIdentity.h"
#include "crash_report/SehGuard.h"

#include <exception>

namespace scryer {

std::string ExceptionObjectMessage(const void* object)
{
    std::string message;
    // Exception classes derive from std::exception alone, so the object starts with it.
    if (IsValidObject(object) && HasAncestorNamed(object, "exception"))
        Guarded([&] { message = static_cast<const std::exception*>(object)->what(); });
    return message;
}

} // namespace scryer
