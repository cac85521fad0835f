/*
 * Keeps a process-wide pool of 4096-byte buffers behind one mutex and reports used and total
 * counts to the shared monitor. GetBuffer reuses the first free entry or appends a new zeroed one.
 * ReleaseBuffer marks the entry free and drops it only while the pool holds more than kMaxKept
 * entries. The manager lives on the heap and is reached through BufferManager. Shutting it down,
 * either with ShutdownBufferManager or through the unit's static destructor, marks it shutting
 * down, and it deletes itself once no buffer is in use.
 */
#include "holm/server/common/streams/orvBufferPool.h"

#include "holm/server/common/streams/SharedMon.h"

#include <algorithm>

namespace orv {

// --- TBufferManager -------------------------------------------------------------------------

namespace {

ISharedMonitor* Monitor() { return GetSharedMon(); }

struct BufferUnit {
    std::mutex lock;
    TBufferManager* manager = nullptr;
    bool poolEnabled = false;

    // Function-local statics are destroyed in reverse order of construction, and this call makes
    // the monitor slot finish constructing first.
    BufferUnit() { GetSharedMon(); } // the monitor outlives this unit's state
    ~BufferUnit()
    {
        if (manager)
            manager->FreeWhenUnused();
    }
};

BufferUnit& Unit()
{
    static BufferUnit unit;
    return unit;
}

} // namespace

TBufferManager::TBufferManager()
{
    ISharedMonitor* monitor = Monitor();
    usedCounter_ = monitor ? monitor->RegisterCounter("ORVSTREAM.USEDBUFFERS") : -1;
    totalCounter_ = monitor ? monitor->RegisterCounter("ORVSTREAM.TOTALBUFFERS") : -1;
}

TBufferManager::~TBufferManager() = default;

bool TBufferManager::AnyInUse() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e->inUse; });
}

TBufferEntry* TBufferManager::GetBuffer()
{
    std::lock_guard<std::mutex> guard(lock_);
    ISharedMonitor* monitor = Monitor();
    TBufferEntry* entry = nullptr;
    // Linear scan: the first free entry is taken, and a new one is made only when all are in use.
    for (auto& e : entries_) {
        if (!e->inUse) {
            entry = e.get();
            break;
        }
    }
    if (!entry) {
        auto fresh = std::make_unique<TBufferEntry>();
        fresh->size = kBufferSize;
        // Every entry has kBufferSize bytes, zero-initialised by the trailing ().
        fresh->buffer.reset(new uint8_t[kBufferSize]());
        entry = fresh.get();
        entries_.push_back(std::move(fresh));
        if (monitor)
            monitor->IncCounter(totalCounter_);
    }
    entry->inUse = true;
    if (monitor)
        monitor->IncCounter(usedCounter_);
    return entry;
}

void TBufferManager::ReleaseBuffer(TBufferEntry* entry)
{
    bool freeSelf;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ISharedMonitor* monitor = Monitor();
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == entry; });
        // A pointer the pool does not hold, or an entry released twice, is ignored and leaves the
        // counters alone.
        if (it == entries_.end() || !entry->inUse)
            return;
        entry->inUse = false;
        if (monitor)
            monitor->DecCounter(usedCounter_);
        // Checked before erasing: with 256 entries the freed one is dropped, leaving 255. In-use
        // entries are never dropped, so the pool can still grow past 255.
        if (entries_.size() > static_cast<size_t>(kMaxKept)) {
            entries_.erase(it);
            if (monitor)
                monitor->DecCounter(totalCounter_);
        }
        // Decided under the lock, but the delete happens after the guard ends, because deleting
        // the manager destroys the mutex it guards with.
        freeSelf = shuttingDown_ && !AnyInUse();
    }
    if (freeSelf)
        delete this;
}

void TBufferManager::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (AnyInUse())
        throw EStreamError("There are used items in BufferManager list");
    entries_.clear();
    if (ISharedMonitor* monitor = Monitor())
        monitor->SetCounter(totalCounter_, 0);
}

void TBufferManager::FreeWhenUnused()
{
    bool freeNow;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // After this, the ReleaseBuffer that returns the last buffer in use deletes the manager.
        shuttingDown_ = true;
        freeNow = !AnyInUse();
    }
    if (freeNow)
        delete this;
}

int32_t TBufferManager::EntryCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int32_t>(entries_.size());
}

int32_t TBufferManager::UsedCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int32_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->inUse; }));
}

TBufferManager& BufferManager()
{
    BufferUnit& unit = Unit();
    std::lock_guard<std::mutex> guard(unit.lock);
    // Created lazily under the unit lock. Only FreeWhenUnused ever deletes it.
    if (!unit.manager)
        unit.manager = new TBufferManager;
    return *unit.manager;
}

void ShutdownBufferManager()
{
    BufferUnit& unit = Unit();
    TBufferManager* manager;
    {
        std::lock_guard<std::mutex> guard(unit.lock);
        manager = unit.manager;
        // The pointer is cleared under the lock, so a later BufferManager call builds a fresh
        // manager and the unit's destructor does not free this one a second time.
        unit.manager = nullptr;
    }
    if (manager)
        manager->FreeWhenUnused();
}

bool BufferPoolEnabled() { return Unit().poolEnabled; }
void EnableBufferPool(bool enabled) { Unit().poolEnabled = enabled; }

} // namespace orv
