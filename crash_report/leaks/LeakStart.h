// Starting and ending this module's leak tracker: the options come from the module's data block
// (byte 14, or the host program's when byte 15 is set; versions from 6000 on).
#pragma once

#include "crash_report/base/ByteView.h"
#include "crash_report/leaks/LeakReport.h"
#include "crash_report/options/OptionBits.h"

#include <cstdint>

namespace scryer {

// The leak options of a module's resource block; none when it has none or an older version.
LeakOptionSet ReadLeakOptions(ByteView moduleResource, ByteView hostResource);

// The module initialisation's start: true when tracking is on. A module whose operator new does
// not reach the tracker (built without the tracked allocator entries) stays off, and says so while
// a debugger watches.
bool StartLeakTracking(uint32_t module);
// The module's last finalisation: the shutdown report over the live process, then the end hook.
void FinishLeakTracking();
// What the module's report passes over (none by default).
LeakReportRules& ModuleLeakRules();

} // namespace scryer
