// The process's handling switch, the excluded threads and the terminate request that the public
// entry points and the processing share.
#pragma once

#include "crash_report/base/HandlingActive.h"

#include <cstdint>

namespace scryer {

// Asks for the program to end (1) or restart (2) after the report being processed, or else after
// the next one of this module. Returns whether the library is active in this module (nothing is
// asked otherwise).
bool RequestTerminate(uint8_t action);
// The request itself, for the processing (which runs only where the library is active).
void SetTerminateRequest(uint8_t action);
bool TerminateRequested();
// A seam for tests: forgets the request (their program end did not end the process).
void ClearTerminateRequest();

// C++ has no safecall methods, so no run-time handler of them exists: 0. Exception-to-error-code
// boundaries call ExceptionManager in mode 1 themselves.
uint32_t LocateSafecallHandler();

} // namespace scryer
