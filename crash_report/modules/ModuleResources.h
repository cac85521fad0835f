// Named resources of a loaded module, looked up in its resource directory through the image's
// readability-checked reads (no system call, so the lookup also runs over images read as data).
#pragma once

#include "crash_report/modules/ModuleImage.h"

#include <cstdint>
#include <string_view>

namespace scryer {

inline constexpr uint16_t kRcDataResource = 10;

// Whether the module has a resource of the numbered type and the name (compared regardless of
// ASCII case, as the system does). Damaged directories hold nothing.
bool HasNamedResource(const IModuleImage& image, uint16_t type, std::string_view name);

} // namespace scryer
