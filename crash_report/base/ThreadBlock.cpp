#include "crash_report/base/ThreadBlock.h"

#include "crash_report/base/ThreadSlot.h"

#include <atomic>
#include <new>
#include <type_traits>

namespace scryer {
namespace {

static_assert(std::is_trivially_destructible_v<ThreadBlock>, "blocks are freed as raw memory");

ThreadBlock g_fallback;

// The reserve: a block is taken by setting its owner from 0 to the thread's number, given back by
// setting it to 0. Taking one allocates nothing and waits for nothing.
ThreadBlock g_reserved[kReservedThreadBlocks];
std::atomic<uint32_t> g_reservedOwner[kReservedThreadBlocks];

bool IsReserved(const ThreadBlock* block) { return block >= g_reserved && block < g_reserved + kReservedThreadBlocks; }

// Frees a block, or gives it back to the reserve.
void ReleaseBlockMemory(void* memory)
{
    auto* block = static_cast<ThreadBlock*>(memory);
    if (IsReserved(block))
        g_reservedOwner[block - g_reserved].store(0);
    else
        FreeRaw(memory);
}

// A reserved block for thread, or null. One still marked with the thread's own number is a stale
// mark (the thread has no block, or it would not ask): an ended thread's whose number came back.
// When none is free, the blocks of ended threads come back first.
void* TakeReservedMemory(uint32_t thread)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kReservedThreadBlocks; ++i) {
            uint32_t owner = g_reservedOwner[i].load();
            if ((owner == 0 || owner == thread) && g_reservedOwner[i].compare_exchange_strong(owner, thread))
                return &g_reserved[i];
        }
        for (int i = 0; pass == 0 && i < kReservedThreadBlocks; ++i) {
            uint32_t owner = g_reservedOwner[i].load();
            if (owner != 0 && owner != thread && ThreadHasEnded(owner))
                g_reservedOwner[i].compare_exchange_strong(owner, 0);
        }
    }
    return nullptr;
}

// Makes the calling thread's own block in memory and sets it in the slot; null when that fails.
ThreadBlock* MakeBlock(void* memory, uint32_t thread)
{
    if (!memory)
        return nullptr;
    // What this thread left in the fallback block (a handler wrote there while the reserve was used
    // up) moves on into its own block.
    auto* block = g_fallback.ThreadId == thread ? new (memory) ThreadBlock(g_fallback) : new (memory) ThreadBlock;
    if (g_fallback.ThreadId == thread)
        g_fallback.ThreadId = 0;
    block->Fallback = false;
    block->ThreadId = thread;
    if (!SetThreadSlotValue(block)) {
        ReleaseBlockMemory(memory);
        return nullptr;
    }
    return block;
}

ThreadBlock* Fallback(uint32_t thread)
{
    g_fallback.ThreadId = thread; // its last user
    return &g_fallback;
}

} // namespace

bool StartThreadBlocks()
{
    g_fallback.Fallback = true;
    return CreateThreadSlot(ReleaseBlockMemory);
}

void EndThreadBlocks()
{
    ReleaseThreadBlock();
    DeleteThreadSlot();
}

ThreadBlock* ExistingThreadBlock() { return static_cast<ThreadBlock*>(ThreadSlotValue()); }

ThreadBlock* CurrentThreadBlock(bool mayAllocate)
{
    if (ThreadBlock* own = ExistingThreadBlock())
        return own;
    const uint32_t thread = CurrentThreadNumber();
    if (!mayAllocate || !ThreadSlotReady())
        return Fallback(thread);
    void* memory = AllocateRaw(sizeof(ThreadBlock));
    ThreadBlock* block = MakeBlock(memory ? memory : TakeReservedMemory(thread), thread);
    return block ? block : Fallback(thread);
}

ThreadBlock* ReservedThreadBlock()
{
    if (ThreadBlock* own = ExistingThreadBlock())
        return own;
    const uint32_t thread = CurrentThreadNumber();
    if (!ThreadSlotReady())
        return Fallback(thread);
    ThreadBlock* block = MakeBlock(TakeReservedMemory(thread), thread);
    return block ? block : Fallback(thread);
}

void ReleaseThreadBlock()
{
    if (ThreadBlock* block = ExistingThreadBlock()) {
        SetThreadSlotValue(nullptr);
        ReleaseBlockMemory(block);
    }
}

} // namespace scryer
