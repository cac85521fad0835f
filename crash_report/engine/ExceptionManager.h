// The entry through which another module's hooks, or an exception-to-error-code boundary (mode
// 1), hand an exception to the library.
#pragma once

#include <cstdint>

namespace scryer {

// Forwards to the program's own library when the program carries one; otherwise dispatches
// (under the processing's lock) when handling is active. 1 = not handled.
uint8_t ExceptionManager(const void* exceptionObject, uint32_t address, uint8_t mode, uint32_t moduleHandle);

} // namespace scryer
