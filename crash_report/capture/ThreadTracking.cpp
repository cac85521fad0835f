/*
 * Small helpers on thread records: tests for the main thread and the library's threads, clearing a
 * thread's reported flag under the list's write lock, and the length of a resumer's stack copy.
 */
#include "crash_report/capture/ThreadTracking.h"

#include <algorithm>

namespace scryer {

bool IsMainThreadRecord(const TScryerThreadRecord& record, uint32_t mainThreadId)
{
    // A zero id never counts as the main thread, even when the main thread id is 0.
    return record.threadId != 0 && record.threadId == mainThreadId;
}

bool IsLibraryThread(const TScryerThreadRecord& record, uint32_t mainThreadId)
{
    return IsMainThreadRecord(record, mainThreadId) || record.threadObject != nullptr;
}

bool IsMainThreadRecord(const TScryerThreadRecord& record) { return IsMainThreadRecord(record, MainThreadId()); }
bool IsLibraryThread(const TScryerThreadRecord& record) { return IsLibraryThread(record, MainThreadId()); }


void ClearThreadReported(uint32_t threadId)
{
    if (!ThreadTrackingActive())
        return;
    TScryerThreadsList& threads = TrackedThreads();
    ThreadsListWriteLock lock(threads);
    const int index = threads.IndexOfThreadId(threadId);
    if (index >= 0)
        threads.Items(size_t(index))->reported = 0;
}

size_t ResumerStackLength(uintptr_t position, uintptr_t top)
{
    // Example: position 0x12F000 and top 0x130000 give 4096; a gap of 200,000 gives 102,400; top
    // at or below position gives 0, with no unsigned wrap.
    return top > position ? std::min<size_t>(top - position, kResumerStackLimit) : 0;
}

} // namespace scryer
