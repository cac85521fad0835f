// The bytes of a loaded module's SLDATA resource (type RCDATA), read in place.
#pragma once

#include "crash_report/base/ByteView.h"

#include <cstdint>

namespace scryer {

// Empty when the module has no such resource (always where modules carry no resources).
ByteView ModuleResourceData(uint32_t handle);

} // namespace scryer
