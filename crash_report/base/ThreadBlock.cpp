#include "crash_report/base/ThreadBlock.h"

#include "crash_report/base/ThreadSlot.h"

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
    const uint32_t thread = CurrentThreadNumber();
    if (!mayAllocate || !ThreadSlotReady()) {
        g_fallback.ThreadId = thread; // its last user
        return &g_fallback;
    }
    void* memory = AllocateRaw(sizeof(ThreadBlock));
    if (!memory) {
        g_fallback.ThreadId = thread;
        return &g_fallback;
    }
    // What this thread left in the fallback block (a fault handler that must not allocate wrote
    // there) moves on into its own block.
    auto* block = g_fallback.ThreadId == thread ? new (memory) ThreadBlock(g_fallback) : new (memory) ThreadBlock;
    if (g_fallback.ThreadId == thread)
        g_fallback.ThreadId = 0;
    block->Fallback = false;
    block->ThreadId = thread;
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
