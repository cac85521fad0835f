/*
 * Counts threads per process by looking up each owner id in a list sorted by process id, with a
 * one-entry cache for runs of the same owner.
 */
#include "crash_report/environment/ProcessesListRefresh.h"

namespace scryer {

void CountThreadsPerOwner(TScryerProcessesList& sortedList, const std::vector<uint32_t>& threadOwners)
{
    // Threads of one process usually come together: the previous match is tried first.
    TScryerProcessInfo* previous = nullptr;
    for (uint32_t owner : threadOwners) {
        if (previous && previous->processId == owner) {
            ++previous->threads;
            continue;
        }
        // Binary search over the sorted ids. For owners [4, 4, 8], the first 4 is searched, the
        // second 4 hits the cached record, and then 8 is searched.
        size_t low = 0, high = sortedList.Count();
        previous = nullptr;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            TScryerProcessInfo* record = sortedList.Items(middle);
            if (record->processId < owner)
                low = middle + 1;
            else if (record->processId > owner)
                high = middle;
            else {
                previous = record;
                break;
            }
        }
        // An owner that is not found leaves previous null and adds nothing.
        if (previous)
            ++previous->threads;
    }
}

} // namespace scryer
