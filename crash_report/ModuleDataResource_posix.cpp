/*
 * Reads no resources: every identifier gets a default-constructed ByteView.
 */
#include "crash_report/ModuleDataResource.h"

namespace scryer {

ByteView ModuleResourceData(uint32_t) { return ByteView(); }

} // namespace scryer
