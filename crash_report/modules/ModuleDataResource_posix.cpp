/*
 * Modules here carry no resources, so every handle gives an empty view.
 */
#include "crash_report/modules/ModuleDataResource.h"

namespace scryer {

ByteView ModuleResourceData(uint32_t) { return ByteView(); }

} // namespace scryer
