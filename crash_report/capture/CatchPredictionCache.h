// The last ten catch predictions, so that a program that throws the same exception from the same
// place over and over walks its frames once. An entry is keyed by the thrown type, the raise
// address and the stack pointer at the raise; two different call paths that meet the same raise
// address at the same stack pointer share an entry (the price is one missed or extra report).
#pragma once

#include <cstdint>
#include <typeinfo>

namespace scryer {

// The answer of one walk over the frames (see PredictCatch.h).
struct CatchWalk {
    uint8_t Result = 0;    // 1: a frame catches it
    uint8_t CatchKind = 0; // 0 normal, 1 a boundary converts it, 2 only the thread wrapper catches it
    uint8_t Kind = 0;      // the first catching frame: 1 catch-all, 2 typed clause, 3 boundary; 0 none
    uint16_t CatchingFrames = 0;
    uintptr_t FrameStart = 0;                 // the first catching frame's function
    uintptr_t LandingPad = 0;                 // where that frame takes the exception (0 for a boundary)
    const std::type_info* CaughtAs = nullptr; // the typed clause that takes it
};

struct CatchCacheKey {
    const std::type_info* Thrown = nullptr;
    uintptr_t Address = 0;
    uintptr_t StackPointer = 0;
    bool operator==(const CatchCacheKey&) const = default;
};

class CatchPredictionCache {
public:
    static constexpr int kCapacity = 10;

    bool Lookup(const CatchCacheKey& key, CatchWalk& walk);
    // Adds an entry; when full, the oldest one is dropped and the others move down one place.
    void Store(const CatchCacheKey& key, const CatchWalk& walk);
    void Clear();
    int Count();

private:
    // A spin lock: the cache is used on the throw path, where no system lock may be taken.
    void Lock();
    void Unlock();

    struct Entry {
        CatchCacheKey Key;
        CatchWalk Walk;
    };
    Entry entries_[kCapacity];
    int count_ = 0;
    bool locked_ = false;
};

// The library's cache, which PredictCatch uses.
CatchPredictionCache& PredictionCache();

} // namespace scryer
