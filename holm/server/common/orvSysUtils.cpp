/*
 * Turns operating-system error codes into message text and raises them as EOSError. Windows codes
 * go through FormatMessage and errno values through strerror.
 */
#include "holm/server/common/orvSysUtils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace orv {

std::string SysErrorMessage(uint32_t code)
{
#ifdef _WIN32
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, code, 0, buffer, sizeof buffer, nullptr);
    // Drops the line break, blanks and final period that system messages end with, so the text
    // fits inside a longer sentence. An unknown code leaves n at 0, giving "".
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ' || buffer[n - 1] == '.'))
        --n;
    return std::string(buffer, n);
#else
    return std::strerror(static_cast<int>(code));
#endif
}

void RaiseLastOSError()
{
#ifdef _WIN32
    uint32_t code = GetLastError();
#else
    uint32_t code = static_cast<uint32_t>(errno);
#endif
    // A zero code means no error was recorded, so a generic message is raised.
    if (code == 0)
        throw EOSError("A call to an OS function failed", 0);
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code), code);
}

} // namespace orv
