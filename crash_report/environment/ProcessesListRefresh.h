// Filling the processes list from the running system.
#pragma once

#include "crash_report/modules/ScryerProcessesList.h"

#include <cstdint>
#include <vector>

namespace scryer {

// Adds one thread to its owner's count for every owner id given; the list is sorted by process id.
// Owners not in the list are skipped.
void CountThreadsPerOwner(TScryerProcessesList& sortedList, const std::vector<uint32_t>& threadOwners);

// Clears the list and fills it with the machine's processes, sorted by process id. Processes that
// cannot be opened or named are left out; missing entry points only shorten the list.
void RefreshProcessesList(TScryerProcessesList& list);

} // namespace scryer
