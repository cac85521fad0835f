// Blocks come from the process heap and hang in a TLS slot: no emulated thread-locals, which
// allocate on first touch and so cannot be used from fault handlers or on an exhausted stack.
#include "crash_report/ThreadBlock.h"

#include <windows.h>

#include <new>

namespace scryer {
namespace {

DWORD g_slot = TLS_OUT_OF_INDEXES;
ThreadBlock g_fallback;

} // namespace

bool StartThreadBlocks() {
    if (g_slot == TLS_OUT_OF_INDEXES)
        g_slot = TlsAlloc();
    g_fallback.Fallback = true;
    return g_slot != TLS_OUT_OF_INDEXES;
}

void EndThreadBlocks() {
    if (g_slot == TLS_OUT_OF_INDEXES)
        return;
    ReleaseThreadBlock();
    TlsFree(g_slot);
    g_slot = TLS_OUT_OF_INDEXES;
}

ThreadBlock* ExistingThreadBlock() {
    if (g_slot == TLS_OUT_OF_INDEXES)
        return nullptr;
    // TlsGetValue clears nothing on success but may leave a stale last error on failure; keep the
    // caller's error code as it was.
    const DWORD error = GetLastError();
    auto* block = static_cast<ThreadBlock*>(TlsGetValue(g_slot));
    SetLastError(error);
    return block;
}

ThreadBlock* CurrentThreadBlock(bool mayAllocate) {
    if (ThreadBlock* own = ExistingThreadBlock())
        return own;
    if (!mayAllocate || g_slot == TLS_OUT_OF_INDEXES)
        return &g_fallback;
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadBlock));
    if (!memory)
        return &g_fallback;
    auto* block = new (memory) ThreadBlock;
    block->ThreadId = GetCurrentThreadId();
    if (!TlsSetValue(g_slot, block)) {
        HeapFree(GetProcessHeap(), 0, memory);
        return &g_fallback;
    }
    return block;
}

void ReleaseThreadBlock() {
    ThreadBlock* block = ExistingThreadBlock();
    if (!block)
        return;
    TlsSetValue(g_slot, nullptr);
    block->~ThreadBlock();
    HeapFree(GetProcessHeap(), 0, block);
}

} // namespace scryer
