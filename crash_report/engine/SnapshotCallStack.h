// The call stack of the calling thread's last raise, named from the modules' debug data.
#pragma once

#include "crash_report/modules/ScryerStackList.h"

#include <memory>

namespace scryer {

// Null when this thread has no snapshot: no raise seen since library start, or the library is
// inactive in this module. Never another thread's stack.
std::unique_ptr<TScryerStackList> SnapshotCallStack();

} // namespace scryer
