// A leak callback's own failure, named by its step: the library's internal-failure handling on
// Windows, a debugger line elsewhere.
#pragma once

namespace scryer {

// Called inside the catch of the failure.
void ReportLeakStepFailure(const char* step);

} // namespace scryer
