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

size_t ResumerStackLength(uintptr_t position, uintptr_t top)
{
    return top > position ? std::min<size_t>(top - position, kResumerStackLimit) : 0;
}

} // namespace scryer
