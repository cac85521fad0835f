/*
 * Writes an internal-error line for the failed step to debugger output.
 */
#include "crash_report/LeakStepFailure.h"

#include "crash_report/FailureOutput.h"
#include "crash_report/InternalError.h"

namespace scryer {

void ReportLeakStepFailure(const char* step) { WriteDebuggerLine(InternalErrorLine(step, 0, "")); }

} // namespace scryer
