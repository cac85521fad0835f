/*
 * Gives the error text and the last error code on Windows, through FormatMessageA and
 * GetLastError.
 */
#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

namespace orv {

std::string SysErrorMessage(uint32_t code)
{
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, code, 0, buffer, sizeof buffer, nullptr);
    // Trailing line breaks, blanks and periods are cut so the text can follow the caller's own
    // "Code: n." line; if FormatMessageA fails, n is 0 and the text is empty.
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ' || buffer[n - 1] == '.'))
        --n;
    return std::string(buffer, n);
}

uint32_t platform::LastOSErrorCode() { return GetLastError(); }

} // namespace orv
