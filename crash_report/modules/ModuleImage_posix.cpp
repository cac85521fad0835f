#include "crash_report/modules/ModuleImage.h"

namespace scryer {

// Only Windows modules carry the PE images the readers look into.
std::unique_ptr<IModuleImage> OpenLoadedModuleImage(uintptr_t) { return nullptr; }

} // namespace scryer
