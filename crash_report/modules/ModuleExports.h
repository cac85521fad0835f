// The address the system resolves for a module's export name (forwarders followed).
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// 0 when the module exports no such name.
uint32_t ResolveModuleExport(uint32_t handle, const std::string& name);

} // namespace scryer
