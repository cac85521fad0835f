/*
 * No exports are resolved here: every name gives 0, and every resolver is empty.
 */
#include "crash_report/modules/ModuleExports.h"

namespace scryer {

uint32_t ResolveModuleExport(uint32_t, const std::string&) { return 0; }

ExportResolver LoadedForwarderResolver(uint32_t) { return {}; }

} // namespace scryer
