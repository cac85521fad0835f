/*
 * Reports a leak callback's failure by writing the step's internal-error line to the debugger.
 */
#include "crash_report/leaks/LeakStepFailure.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/InternalError.h"

namespace scryer {

void ReportLeakStepFailure(const char* step) { WriteDebuggerLine(InternalErrorLine(step, 0, "")); }

} // namespace scryer
