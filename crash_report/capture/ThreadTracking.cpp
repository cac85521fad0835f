#include "crash_report/capture/ThreadTracking.h"

#include <algorithm>

namespace scryer {

bool IsMainThreadRecord(const TScryerThreadRecord& record)
{
    return record.threadId != 0 && record.threadId == MainThreadId();
}

bool IsLibraryThread(const TScryerThreadRecord& record)
{
    return IsMainThreadRecord(record) || record.threadObject != nullptr;
}

bool IsSystemThread(const TScryerThreadRecord& record) { return !IsLibraryThread(record); }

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
    return top > position ? std::min<size_t>(top - position, kResumerStackLimit) : 0;
}

} // namespace scryer
