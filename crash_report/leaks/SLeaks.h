// The memory-leak tracker: a memory manager that wraps the module's own one, puts a header and a
// footer around every block, keeps the live blocks in one list, and at shutdown folds the blocks
// never freed into leaks with the call sites of their allocation. Writes past a block's end and
// second frees are noticed when the block is freed and handed to an error handler that must not
// throw (operator delete is noexcept): the library records them and reports them later.
#pragma once

#include "crash_report/options/OptionBits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

constexpr uint32_t kLeakMagic = 0x100FAB10;
constexpr size_t kBlockOverHead = 304;
constexpr size_t kBlockOverFoot = 8;
static_assert(kBlockOverHead % 8 == 0 && kBlockOverFoot % 8 == 0 && (kBlockOverHead + kBlockOverFoot) % 8 == 0,
              "block header and footer keep the user block 8-byte aligned");

// Words in each of a header's two address lists: 35 on the 32-bit target; hosts with 64-bit
// links keep one fewer so that the header stays 304 bytes.
constexpr size_t kLeakListWords = (kBlockOverHead - 4 - 4 - 2 * sizeof(void*) - 8) / 8;

enum LeakBlockState : uint8_t { kBlockLive = 0, kBlockFreed = 1, kBlockDropped = 2 };
enum LeakErrorKind { kLeakOverrun = 1, kLeakMultiFree = 2 };

struct LeakBlockHeader {
    LeakBlockHeader* previous;
    LeakBlockHeader* next;
    uint8_t state;
    uint8_t objectFlag; // the user block begins with a polymorphic object (vptr at +0)
    uint8_t unused[2];
    uint32_t size; // user size; during the report the leak's total size
    // Raw words from the caller's stack; at report time the call sites, zero-terminated.
    uint32_t stackWords[kLeakListWords];
    // Return addresses along the frame-pointer chain, zero-filled after the last.
    uint32_t frames[kLeakListWords];
    uint32_t count; // during the report: the blocks folded into this leak, itself included
    uint32_t magic;

    void* User() { return reinterpret_cast<uint8_t*>(this) + kBlockOverHead; }
    static LeakBlockHeader* Of(void* user)
    {
        return reinterpret_cast<LeakBlockHeader*>(static_cast<uint8_t*>(user) - kBlockOverHead);
    }
};
static_assert(sizeof(LeakBlockHeader) == kBlockOverHead, "header layout");

// The manager the tracker wraps: the module's allocator before tracking began.
struct LeakMemoryManager {
    void* (*getMem)(size_t size) = nullptr;
    void (*freeMem)(void* block) = nullptr;
    void* (*reallocMem)(void* block, size_t size) = nullptr;
};

// Fills the two lists of a new block from the allocating caller's frame (the frame of the
// allocator entry the program called: its return address is the first word).
using LeakStackCapture = void (*)(const void* callerFrame, uint32_t* stackWords, uint32_t* frames, size_t count);

using LeakErrorHandler = void (*)(int kind);
using LeakStartCallback = void (*)();
// One leak: its name (the class of an object block, else "Data"), total size, block count and
// call sites (innermost first).
using LeakCallback = void (*)(const char* name, uint32_t totalSize, uint32_t count, const uint32_t* callSites,
                              size_t siteCount);
using LeakEndCallback = void (*)();
using LeakEndHook = void (*)();

struct LeakCallbacks {
    LeakStartCallback start = nullptr;
    LeakCallback leak = nullptr;
    LeakEndCallback end = nullptr;
    LeakEndHook endHook = nullptr;
    LeakErrorHandler overrun = nullptr;
    LeakErrorHandler multiFree = nullptr;
};

// The list lock: a one-byte compare-and-swap, yielding then sleeping while taken. The owner may
// enter again (a report callback freeing a block).
class LeakSpinLock {
public:
    void Lock();
    void Unlock();
    bool HeldByMe() const;

private:
    std::atomic<uint8_t> taken_{0};
    std::atomic<uint32_t> owner_{0};
    int depth_ = 0;
};

class LeakTracker {
public:
    // Installs the tracker over `saved`; `capture` may be null (no stack is recorded).
    void Start(const LeakMemoryManager& saved, LeakOptionSet options, LeakStackCapture capture);
    // Ends recording (LeakReport.h's StopLeakTracking reports first). Later allocations pass
    // through; blocks that still carry the magic are still taken apart when freed.
    void EndTracking() { active_.store(false, std::memory_order_release); }
    bool Active() const { return active_.load(std::memory_order_acquire); }
    bool Installed() const { return installed_; }
    // Takes the tracker out before it recorded anything (its start found it has no effect).
    void Uninstall()
    {
        EndTracking();
        installed_ = false;
    }
    // The block carries the header magic (only the 4 bytes before it are read).
    static bool Tracked(const void* block);
    LeakOptionSet Options() const { return options_; }
    LeakCallbacks& Callbacks() { return callbacks_; }

    void* GetMem(size_t size, const void* callerFrame, bool object = false);
    void FreeMem(void* block);
    void* ReallocMem(void* block, size_t size, const void* callerFrame);

    // The live list, for the report.
    LeakBlockHeader* Head() const { return head_; }
    LeakSpinLock& ListLock() { return lock_; }
    const LeakMemoryManager& Saved() const { return saved_; }
    size_t LiveCount();
    // Empties the list without touching the blocks (after they were released).
    void ForgetAll();
    void SetReporting(bool reporting) { reporting_.store(reporting, std::memory_order_release); }

private:
    void Record(LeakBlockHeader* header, size_t size, bool object, const void* callerFrame);
    void Unlink(LeakBlockHeader* header);
    // Takes a block off the list; the error found (0, overrun or multi-free).
    int Release(LeakBlockHeader* header);
    void ReportError(int kind);

    LeakMemoryManager saved_;
    LeakStackCapture capture_ = nullptr;
    LeakCallbacks callbacks_;
    LeakOptionSet options_;
    std::atomic<bool> active_{false};
    bool installed_ = false;
    std::atomic<bool> reporting_{false};
    LeakSpinLock lock_;
    LeakBlockHeader* head_ = nullptr;
    LeakBlockHeader* tail_ = nullptr;
};

// The module's tracker (one per module that links the library).
LeakTracker& ModuleLeakTracker();
inline bool LeakTrackingActive() { return ModuleLeakTracker().Active(); }

} // namespace scryer
