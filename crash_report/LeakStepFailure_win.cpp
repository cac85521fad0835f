/*
 * Passes the failed step's name straight to ReportInternalError.
 */
#include "crash_report/LeakStepFailure.h"

#include "crash_report/InternalError.h"

namespace scryer {

void ReportLeakStepFailure(const char* step) { ReportInternalError(step); }

} // namespace scryer
