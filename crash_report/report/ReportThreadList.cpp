/*
 * Turns the library's threads list into the report's thread table. It copies each record's id, its
 * priority and its thread object's class name, and carries the main and exception thread ids
 * alongside.
 */
#include "crash_report/report/ReportThreadList.h"

#include "crash_report/base/ClassIdentity.h"

namespace scryer {

ReportThreads ReportThreadsOf(TScryerThreadsList& threads, uint32_t mainThreadId, uint32_t exceptionThreadId,
                              ThreadPriorityReader readPriority)
{
    ReportThreads out;
    out.mainThreadId = mainThreadId;
    out.exceptionThreadId = exceptionThreadId;
    // Only a list that is not a copy is read between BeginRead and EndRead. The same flag decides
    // both calls, so they stay paired even though records may be skipped.
    const bool locked = !threads.IsCopy();
    if (locked)
        threads.BeginRead();
    for (size_t i = 0; i < threads.Count(); ++i) {
        const TScryerThreadRecord* record = threads.Items(i);
        if (!record)
            continue;
        ReportThreadInfo info;
        info.threadId = record->threadId;
        if (record->priority != kUnknownThreadPriority)
            info.priority = static_cast<int32_t>(record->priority);
        else if (readPriority)
            info.priority = readPriority(record->handle);
        if (const std::type_info* type = record->threadObject ? ClassOfObject(record->threadObject) : nullptr)
            info.className = ClassNameOf(*type);
        out.known.push_back(std::move(info));
    }
    if (locked)
        threads.EndRead();
    return out;
}

} // namespace scryer
