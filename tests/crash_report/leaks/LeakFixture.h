// A tracker over a counting allocator, with allocation stacks the test sets and code bytes in a
// made-up address space, so that every call site is known.
#pragma once

#include "tests/crash_report/capture/stacks/FakeAddressSpace.h"

#include "crash_report/leaks/LeakReport.h"
#include "crash_report/leaks/SLeaks.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace scryer::testing {

constexpr uint32_t kCodeModule = 0x00400000;
constexpr uint32_t kCode = 0x00401000;
constexpr uint32_t kCodeSize = 0x4000;

struct CountingAllocator {
    static inline std::vector<size_t> requests;
    static inline std::map<void*, int> frees;
    static inline std::vector<void*> reallocs;
    static void* Get(size_t size)
    {
        requests.push_back(size);
        return std::malloc(size);
    }
    static void Free(void* p)
    {
        ++frees[p];
        std::free(p);
    }
    static void* Realloc(void* p, size_t size)
    {
        reallocs.push_back(p);
        return std::realloc(p, size);
    }
    static LeakMemoryManager Manager() { return {Get, Free, Realloc}; }
    static void Reset()
    {
        requests.clear();
        frees.clear();
        reallocs.clear();
    }
};

// The stack the next allocations record.
struct ScriptedStack {
    static inline std::vector<uint32_t> words;
    static inline std::vector<uint32_t> frames;
    static void Capture(const void*, uint32_t* w, uint32_t* f, size_t count)
    {
        for (size_t i = 0; i < count && i < words.size(); ++i)
            w[i] = words[i];
        for (size_t i = 0; i < count && i < frames.size(); ++i)
            f[i] = frames[i];
    }
};

// Return addresses just behind direct calls into the code (E8 to kCode): Site(n) is the n-th.
inline uint32_t ReturnAfterCall(uint32_t n) { return kCode + 0x100 + n * 8 + 5; }
inline uint32_t CallAt(uint32_t n) { return ReturnAfterCall(n) - 5; }

class LeakFixture {
public:
    LeakFixture()
    {
        CountingAllocator::Reset();
        ScriptedStack::words.clear();
        ScriptedStack::frames.clear();
        memory.Map(kCode, kCodeSize, true, kCodeModule);
        for (uint32_t n = 0; n < (kCodeSize - 0x200) / 8; ++n) {
            const uint32_t w = ReturnAfterCall(n);
            const uint32_t rel = kCode - w;
            memory.PokeBefore(w, {0xE8, uint8_t(rel), uint8_t(rel >> 8), uint8_t(rel >> 16), uint8_t(rel >> 24)});
        }
    }
    void Start(LeakOptionSet options) { tracker.Start(CountingAllocator::Manager(), options, ScriptedStack::Capture); }
    void* Allocate(size_t size, std::vector<uint32_t> words, bool object = false)
    {
        ScriptedStack::words = std::move(words);
        static int frame;
        return tracker.GetMem(size, &frame, object);
    }

    FakeAddressSpace memory;
    LeakTracker tracker;
    LeakReportRules rules;
};

} // namespace scryer::testing
