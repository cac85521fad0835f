// The call-stack table that a module writes into its own logs: six columns (address, module, unit,
// class, procedure, line) over the entries that name at least a procedure.
#pragma once

#include "crash_report/modules/ScryerStackList.h"

#include <array>
#include <string>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// The options' texts 92..97.
std::array<std::string, 6> CallStackCaptions(const TScryerModuleOptions& options);

// Appends the table to `lines`: separator, header, separator, one row per entry of kind 2..4,
// separator. Nothing for a null list or one without such entries.
void FormatCallStackRows(const TScryerStackList* list, const std::array<std::string, 6>& captions,
                         std::vector<std::string>& lines);

} // namespace scryer
