/*
 * On Windows the default framework manager passes every argument unchanged to ExceptionManager and
 * returns its 0 or 1.
 */
#include "crash_report/engine/ExceptionManager.h"
#include "crash_report/engine/FrameworkHandlers.h"

namespace scryer {

uint8_t DefaultFrameworkExceptionManager(const void* exceptionObject, uint32_t address, uint8_t mode,
                                         uint32_t moduleHandle)
{
    return ExceptionManager(exceptionObject, address, mode, moduleHandle);
}

} // namespace scryer
