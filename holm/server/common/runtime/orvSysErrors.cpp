/*
 * Raises the calling thread's last operating-system error as an EOSError that carries both the
 * code and the system's text for it.
 */
#include "holm/server/common/runtime/orvSysErrors.h"

#include <string>

namespace orv {

void RaiseLastOSError()
{
    uint32_t code = platform::LastOSErrorCode();
    // A code of 0 means no error was recorded, so a generic message is raised instead of one built
    // around the code.
    if (code == 0)
        throw EOSError("A call to an OS function failed", 0);
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code), code);
}

} // namespace orv
