// Natively no module of the target system runs the library: nothing is ever processed.
#include "crash_report/engine/ExceptionDispatch.h"

namespace scryer {

void NotifyException(const void*, uint32_t, bool, bool, bool) {}
uint8_t DispatchException(const DispatchArguments&) { return kNotHandled; }
void ReportEscapingThreadException() {}
void ConnectExceptionProcessing() {}
bool ThreadIsDispatching() { return false; }

} // namespace scryer
