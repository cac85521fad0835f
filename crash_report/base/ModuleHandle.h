// Module handles as the options know them (32-bit values, as on the target system).
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// The handle of the loaded module of that name; 0 for none or an empty name.
uint32_t ModuleHandleOf(const std::string& moduleName);
// The handle of the module that runs this code (the module carrying the library).
uint32_t RunningModuleHandle();

} // namespace scryer
