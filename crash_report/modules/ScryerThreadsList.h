// The threads of the process the library tracks, shared by every thread and guarded by a
// multi-reader/single-writer lock. A simple copy (made by the exception processing) has no lock.
// Caller stacks are shared between a record and its copies, so a resume that replaces a stack
// never frees one a copy is still reading.
#pragma once

#include "crash_report/base/OwningList.h"
#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace scryer {

constexpr uint32_t kUnknownThreadPriority = 0x80000000;

struct TScryerThreadRecord {
    uint32_t threadId = 0;
    uint32_t handle = 0;
    uint32_t resumedBy = 0;
    uint32_t priority = kUnknownThreadPriority;
    void* threadObject = nullptr;
    uint32_t stackTop = 0;
    uint32_t savedSlot = 0;
    uint32_t startRoutine = 0;
    uint32_t plainRoutine = 0;
    uint32_t parameter = 0;
    uint32_t callerStackLength = 0;
    std::shared_ptr<const std::vector<uint8_t>> callerStack;
    uint8_t stackNotOwned = 0; // 1 when the record came from another module's record
    uint8_t reported = 0;
    // The library's own duplicate of the thread's handle, closed with the last copy of the record.
    // The creator may close its handle at once and the value be reused for another thread, so
    // every look at the thread itself goes through this one.
    std::shared_ptr<void> ownHandle;

    uint32_t LiveHandle() const
    {
        return ownHandle ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ownHandle.get())) : handle;
    }
};

// What the list asks of the system, injectable so tests decide which threads have ended.
struct TThreadSystem {
    bool (*hasEnded)(uint32_t handle); // invalid handle or exit code other than still-active
    uint32_t (*currentThreadId)();
};
TThreadSystem DefaultThreadSystem();

class TScryerThreadsList {
public:
    explicit TScryerThreadsList(TThreadSystem system = DefaultThreadSystem());
    // A simple copy of `source` taken under its read lock; null gives an empty list with its own lock.
    explicit TScryerThreadsList(TScryerThreadsList* source);
    TScryerThreadsList(const TScryerThreadsList&) = delete;
    TScryerThreadsList& operator=(const TScryerThreadsList&) = delete;

    bool IsCopy() const { return !lock_; }
    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

    // A zeroed record with unknown priority, on its own or appended to the list.
    static std::unique_ptr<TScryerThreadRecord> NewThreadRecord();
    TScryerThreadRecord* AppendThreadRecord();

    size_t Count() const { return records_.Count(); }
    TScryerThreadRecord* Items(size_t index) const { return records_.Items(index); }
    void Delete(size_t index) { records_.Delete(index); }
    void Clear() { records_.Clear(); }

    // Searched from the last record to the first; -1 when absent. The caller holds the lock.
    int IndexOfThreadId(uint32_t threadId) const;
    int IndexOfHandle(uint32_t handle) const;
    int IndexOfThreadObject(const void* threadObject) const;

    void RemoveCurrentThread();
    // From the last record down; the record just before a deleted one waits for the next purge.
    void PurgeEndedThreads();
    // True once per thread when the options report handled exceptions (one report per thread).
    bool MarkThreadReported(HandlingOptionSet handling);

private:
    template <class Match> int LastIndexOf(Match match) const;

    TThreadSystem system_;
    std::unique_ptr<std::shared_mutex> lock_;
    OwningList<TScryerThreadRecord> records_;
};

// Holds a list's write lock for a scope (released when an allocation under it fails too).
class ThreadsListWriteLock {
public:
    explicit ThreadsListWriteLock(TScryerThreadsList& list) : list_(list) { list_.BeginWrite(); }
    ~ThreadsListWriteLock() { list_.EndWrite(); }
    ThreadsListWriteLock(const ThreadsListWriteLock&) = delete;
    ThreadsListWriteLock& operator=(const ThreadsListWriteLock&) = delete;

private:
    TScryerThreadsList& list_;
};

} // namespace scryer
