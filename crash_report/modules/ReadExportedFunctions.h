// A module's exported functions from its export directory, sorted by address. Forwarded exports
// are resolved by the caller's resolver (the system's GetProcAddress on the module).
#pragma once

#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/ScryerFunctionsList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace scryer {

// The address the system gives for an export name; 0 when none.
using ExportResolver = std::function<uint32_t(const std::string& name)>;

// Fills `list` (cleared first) from the image; false when the headers or the directory are unreadable.
bool ReadExportedFunctions(const IModuleImage& image, const ExportResolver& resolve, TScryerFunctionsList& list);

} // namespace scryer
