/*
 * Reports a leak callback's failure through the library's internal-error handling, by its step
 * name.
 */
#include "crash_report/leaks/LeakStepFailure.h"

#include "crash_report/base/InternalError.h"

namespace scryer {

void ReportLeakStepFailure(const char* step) { ReportInternalError(step); }

} // namespace scryer
