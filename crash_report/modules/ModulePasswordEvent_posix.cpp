/*
 * Modules export nothing here, so no password is ever answered.
 */
#include "crash_report/modules/ModulePasswordEvent.h"

namespace scryer {

std::optional<std::string> AskModulePasswordEvent(uint32_t, const std::string&, const void*) { return std::nullopt; }

} // namespace scryer
