// The address the system resolves for a module's export name (forwarders followed).
#pragma once

#include "crash_report/modules/ReadExportedFunctions.h"

#include <cstdint>
#include <string>

namespace scryer {

// 0 when the module exports no such name.
uint32_t ResolveModuleExport(uint32_t handle, const std::string& name);

// Resolves the forwarded exports of the module at `handle` through the system, but only those
// into a module loaded already (each module a forwarder names is asked for once): a crash report
// does not load modules to name what lies in them (under Wine kernel32 forwards exports to its
// 16-bit layer, which would come up with the report), and no address of this process lies in a
// module that is not loaded. Other forwarders give 0.
ExportResolver LoadedForwarderResolver(uint32_t handle);

} // namespace scryer
