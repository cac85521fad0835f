/*
 * Wraps the library's own ExceptionManager and CallScryerLog as by-name exports. Each converts its
 * C arguments: the address to a 32-bit value, the mode to a byte, null texts to empty and the flag
 * to a bool. Any exception becomes the result 1.
 */
#include "crash_report/engine/ScryerExports_win.h"

#include "crash_report/engine/CallScryerLog.h"
#include "crash_report/engine/ExceptionManager.h"

#include <string_view>

namespace {

// A null pointer gives an empty view, so the callee never reads through null.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

} // namespace

// Nothing may leave an export into a caller of another module: any failure reads as not handled.
extern "C" uint8_t __stdcall ExceptionManager(const void* exceptionObject, const void* address, uint32_t mode,
                                              uint32_t moduleHandle)
{
    try {
        return scryer::ExceptionManager(exceptionObject, uint32_t(uintptr_t(address)), uint8_t(mode), moduleHandle);
    } catch (...) {
        return 1;
    }
}

extern "C" uint8_t __stdcall CallScryerLog(const char* message, const char* classNames, const char* callStackText,
                                           uint8_t flag)
{
    try {
        return scryer::CallScryerLog(Text(message), Text(classNames), Text(callStackText), flag != 0);
    } catch (...) {
        return 1;
    }
}
