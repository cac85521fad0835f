// The running library's working copy of its module's options (none while the library is
// inactive).
#pragma once

#include "crash_report/options/TScryerModuleOptionsEx.h"

#include <cstdint>

namespace scryer {

// Makes the working copy (no module name) from source, when given; replaces an earlier one.
TScryerModuleOptionsEx& CreateWorkingOptions(const TScryerModuleOptions* source);
void FreeWorkingOptions();
// Null while there is none.
TScryerModuleOptionsEx* WorkingOptions();
// The copy's HandlingOptions; none without a copy.
HandlingOptionSet WorkingHandlingOptions();

} // namespace scryer
