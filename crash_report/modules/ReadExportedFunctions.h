// A module's exported functions from its export directory, sorted by address. Forwarded exports
// are resolved by the caller's resolver.
#pragma once

#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/ScryerFunctionsList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace scryer {

// The address the system gives for a forwarded export name; 0 when none. `forwarder` is the
// export's text, "module.function" or "module.#ordinal".
using ExportResolver = std::function<uint32_t(const std::string& name, const std::string& forwarder)>;

// The file name of the module a forwarder text ("module.function", "module.#ordinal") names, in
// lower case and with ".dll" when it has no extension, as the system takes it; "" when the text
// names no module.
std::string ForwarderModuleName(const std::string& forwarder);

// Fills `list` (cleared first) from the image; false when the headers or the directory are unreadable.
bool ReadExportedFunctions(const IModuleImage& image, const ExportResolver& resolve, TScryerFunctionsList& list);

} // namespace scryer
