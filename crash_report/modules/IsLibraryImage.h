// Whether a loaded image is a DLL, from its own headers.
#pragma once

#include "crash_report/modules/ModuleImage.h"

namespace scryer {

// "MZ", the offset at 60, "PE\0\0", the file header's characteristic 0x2000. Only checked reads:
// the offset may point anywhere. `fallback` answers when the headers cannot be read.
bool IsLibraryImage(const IModuleImage& image, bool fallback);

} // namespace scryer
