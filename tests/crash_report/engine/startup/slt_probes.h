// The test modules' probes: a throw, a fault and a guarded fault inside the module, and a view
// of the library copy the module carries.
#pragma once

#include "tests/crash_report/engine/startup/slt_view.h"

void FillView(SltView& view);
void ThrowAndCatch(SltThrow& result);
void FaultAndCatch(SltFault& result);
bool GuardedFault();
// Raises code (continuable, 4 arguments) through the module's RaiseException import; a guard
// continues after it.
void RaiseThroughImport(uint32_t code);
// Hands an access violation being unwound (flags 2) to the module's RtlUnwind import.
void UnwindThroughImport();
// count throws, each caught at once; the number caught.
int ThrowCatchTimes(int count);
