/*
 * Keeps each thread's ThreadBlock in a thread slot, allocated as raw memory on first use. One
 * static fallback block serves when a block cannot be made or stored. Until StartThreadBlocks has
 * made the slot, callers get the fallback. EndThreadBlocks frees only the calling thread's block
 * before deleting the slot.
 */
#include "crash_report/ThreadBlock.h"

#include "crash_report/ThreadSlot.h"

#include <new>
#include <type_traits>

namespace scryer {
namespace {

static_assert(std::is_trivially_destructible_v<ThreadBlock>, "blocks are freed as raw memory");

ThreadBlock g_fallback;

} // namespace

bool StartThreadBlocks()
{
    g_fallback.Fallback = true;
    return CreateThreadSlot();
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
    if (!mayAllocate || !ThreadSlotReady())
        return &g_fallback;
    void* memory = AllocateRaw(sizeof(ThreadBlock));
    if (!memory)
        return &g_fallback;
    // Placement new on raw memory; the static_assert lets FreeRaw release it with no destructor
    // call.
    auto* block = new (memory) ThreadBlock;
    block->ThreadId = CurrentThreadNumber();
    // A block the slot will not hold is freed at once, and the caller gets the fallback.
    if (!SetThreadSlotValue(block)) {
        FreeRaw(memory);
        return &g_fallback;
    }
    return block;
}

void ReleaseThreadBlock()
{
    if (ThreadBlock* block = ExistingThreadBlock()) {
        SetThreadSlotValue(nullptr);
        FreeRaw(block);
    }
}

} // namespace scryer
