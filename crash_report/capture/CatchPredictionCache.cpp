/*
 * A small fixed-capacity cache of catch walks keyed by CatchCacheKey. All threads share one
 * instance, guarded by a spin lock on a single flag. Store appends and, when the cache is full,
 * first drops the oldest entry. Lookup copies out the first entry whose key matches.
 */
#include "crash_report/capture/CatchPredictionCache.h"

namespace scryer {

void CatchPredictionCache::Lock()
{
    // Test-and-set takes the lock. While another thread holds it, the waiter spins on plain loads
    // so that waiting does not keep writing the flag.
    while (__atomic_test_and_set(&locked_, __ATOMIC_ACQUIRE))
        while (__atomic_load_n(&locked_, __ATOMIC_RELAXED))
            ;
}

void CatchPredictionCache::Unlock() { __atomic_clear(&locked_, __ATOMIC_RELEASE); }

bool CatchPredictionCache::Lookup(const CatchCacheKey& key, CatchWalk& walk)
{
    Lock();
    bool found = false;
    for (int i = 0; i < count_ && !found; ++i)
        if (entries_[i].Key == key) {
            walk = entries_[i].Walk;
            found = true;
        }
    Unlock();
    return found;
}

void CatchPredictionCache::Store(const CatchCacheKey& key, const CatchWalk& walk)
{
    Lock();
    // When full, every entry shifts down one place, which drops entry 0, the oldest. Duplicate
    // keys are kept, and Lookup returns the oldest of them.
    if (count_ == kCapacity) {
        for (int i = 1; i < kCapacity; ++i)
            entries_[i - 1] = entries_[i];
        --count_;
    }
    entries_[count_++] = {key, walk};
    Unlock();
}

void CatchPredictionCache::Clear()
{
    Lock();
    count_ = 0;
    Unlock();
}

int CatchPredictionCache::Count()
{
    Lock();
    const int count = count_;
    Unlock();
    return count;
}

namespace {
constinit CatchPredictionCache g_cache; // no guarded first use on the throw path
} // namespace

CatchPredictionCache& PredictionCache() { return g_cache; }

} // namespace scryer
