// The threads a report names in its call-stack blocks, taken from the library's threads list.
#pragma once

#include "crash_report/modules/ScryerThreadsList.h"
#include "crash_report/report/CallStackTable.h"

#include <cstdint>
#include <optional>

namespace scryer {

using ThreadPriorityReader = std::optional<int32_t> (*)(uint32_t handle);

// Every record of `threads` (read under its lock unless it is a simple copy): its id, its priority
// (read through its handle while the list does not know it yet) and its thread object's class
// name (empty for plain threads and objects that are not valid).
ReportThreads ReportThreadsOf(TScryerThreadsList& threads, uint32_t mainThreadId, uint32_t exceptionThreadId,
                              ThreadPriorityReader readPriority);

} // namespace scryer
