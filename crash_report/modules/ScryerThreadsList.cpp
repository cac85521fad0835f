/*
 * Keeps thread records in an OwningList guarded by a heap-allocated shared_mutex. A list built
 * from another list has no lock, so its Begin/End calls do nothing. Lookups run from the last
 * record down, so the newest record for a reused id, handle or object wins. Purging and marking
 * ask the injected TThreadSystem which threads have ended and which is current. Callers of the
 * IndexOf methods hold the lock themselves.
 */
#include "crash_report/modules/ScryerThreadsList.h"

namespace scryer {

TScryerThreadsList::TScryerThreadsList(TThreadSystem system)
    : system_(system), lock_(std::make_unique<std::shared_mutex>())
{
}

// `lock_` stays null here, which makes this a simple copy. Each record is copy-constructed, so its
// caller stack and ownHandle are shared with the source through their shared_ptrs.
TScryerThreadsList::TScryerThreadsList(TScryerThreadsList* source)
    : system_(source ? source->system_ : DefaultThreadSystem())
{
    // A null source gives a normal locked list with the default thread system.
    if (!source) {
        lock_ = std::make_unique<std::shared_mutex>();
        return;
    }
    source->BeginRead();
    for (const auto& record : source->records_)
        records_.Add(std::make_unique<TScryerThreadRecord>(*record));
    source->EndRead();
}

void TScryerThreadsList::BeginRead()
{
    if (lock_)
        lock_->lock_shared();
}

void TScryerThreadsList::EndRead()
{
    if (lock_)
        lock_->unlock_shared();
}

void TScryerThreadsList::BeginWrite()
{
    if (lock_)
        lock_->lock();
}

void TScryerThreadsList::EndWrite()
{
    if (lock_)
        lock_->unlock();
}

std::unique_ptr<TScryerThreadRecord> TScryerThreadsList::NewThreadRecord()
{
    return std::make_unique<TScryerThreadRecord>();
}

TScryerThreadRecord* TScryerThreadsList::AppendThreadRecord() { return records_.Add(NewThreadRecord()); }

template <class Match> int TScryerThreadsList::LastIndexOf(Match match) const
{
    // Counts down so the last match is returned, and an empty list returns -1 at once.
    for (size_t i = records_.Count(); i-- > 0;)
        if (match(*records_.Items(i)))
            return int(i);
    return -1;
}

int TScryerThreadsList::IndexOfThreadId(uint32_t threadId) const
{
    return LastIndexOf([threadId](const TScryerThreadRecord& r) { return r.threadId == threadId; });
}

int TScryerThreadsList::IndexOfHandle(uint32_t handle) const
{
    return LastIndexOf([handle](const TScryerThreadRecord& r) { return r.handle == handle; });
}

int TScryerThreadsList::IndexOfThreadObject(const void* threadObject) const
{
    return LastIndexOf([threadObject](const TScryerThreadRecord& r) { return r.threadObject == threadObject; });
}

void TScryerThreadsList::RemoveCurrentThread()
{
    BeginWrite();
    // Removes only the newest record for the current thread id. Older records with the same id
    // stay.
    const int index = IndexOfThreadId(system_.currentThreadId());
    if (index >= 0)
        records_.Delete(size_t(index));
    EndWrite();
}

void TScryerThreadsList::PurgeEndedThreads()
{
    BeginWrite();
    for (int i = int(records_.Count()) - 1; i >= 0; --i) {
        // Asks through LiveHandle, so the library's own duplicate is used when it exists.
        if (system_.hasEnded(records_.Items(size_t(i))->LiveHandle())) {
            records_.Delete(size_t(i));
            // Together with the loop's own decrement this skips a record. With records 0 to 3 and
            // record 3 ended, record 2 is not looked at until the next purge.
            --i; // the record before a deletion is left for the next purge
        }
    }
    EndWrite();
}

bool TScryerThreadsList::MarkThreadReported(HandlingOptionSet handling)
{
    // Checked before any lock is taken, so an unset option costs nothing.
    if (!handling.Has(HandlingOption::ReportHandledExceptions))
        return false;
    const uint32_t current = system_.currentThreadId();
    BeginRead();
    int index = IndexOfThreadId(current);
    const bool candidate = index >= 0 && !records_.Items(size_t(index))->reported;
    EndRead();
    // The read-locked pass only rules threads out: no record, or a record already reported, means
    // false.
    if (!candidate)
        return false;
    // A read lock cannot become a write lock: look again under the write lock.
    BeginWrite();
    // Searched again because another thread may have removed or marked the record between EndRead
    // and BeginWrite. Only this write-locked check sets `reported`, so two callers cannot both get
    // true.
    index = IndexOfThreadId(current);
    TScryerThreadRecord* record = index >= 0 ? records_.Items(size_t(index)) : nullptr;
    const bool marked = record && !record->reported;
    if (marked)
        record->reported = 1;
    EndWrite();
    return marked;
}

} // namespace scryer
