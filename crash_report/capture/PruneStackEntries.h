// Cleaning a scanned stack: the raw scan finds stale return addresses beside the live ones. Marked
// entries stay in the list with kind 0, so the shown-kinds filter of a report hides them.
#pragma once

#include "crash_report/modules/ScryerStackList.h"

#include <cstddef>

namespace scryer {

struct PruneSettings {
    bool devEnvironmentHost = false; // delete unnamed frames and the environment's own handlers
    bool lookup = true;
};

// Prunes the entries from index `first` on.
void PruneStackEntries(TScryerStackList& list, size_t first, const PruneSettings& settings);

} // namespace scryer
