// Native stand-in on a pthread key, for the portable units' tests.
#include "crash_report/ThreadBlock.h"

#include <pthread.h>

#include <new>

namespace scryer {
namespace {

pthread_key_t g_key;
bool g_started = false;
ThreadBlock g_fallback;

// The low 32 bits of the pthread_t value serve as the thread number.
uint32_t ThisThreadNumber() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pthread_self())); }

} // namespace

bool StartThreadBlocks() {
    // A repeated start keeps the existing key. The destructor deletes each exiting thread's block;
    // POSIX calls it only for non-null values.
    if (!g_started)
        g_started = pthread_key_create(&g_key, [](void* p) { delete static_cast<ThreadBlock*>(p); }) == 0;
    g_fallback.Fallback = true;
    return g_started;
}

void EndThreadBlocks() {
    if (!g_started)
        return;
    ReleaseThreadBlock();
    pthread_key_delete(g_key);
    // Cleared so that a later start creates a fresh key.
    g_started = false;
}

ThreadBlock* ExistingThreadBlock() {
    // Before start or after end there is no key to read, so the result is null.
    return g_started ? static_cast<ThreadBlock*>(pthread_getspecific(g_key)) : nullptr;
}

ThreadBlock* CurrentThreadBlock(bool mayAllocate) {
    if (ThreadBlock* own = ExistingThreadBlock())
        return own;
    if (!mayAllocate || !g_started)
        return &g_fallback;
    // nothrow new turns an allocation failure into the fallback instead of an exception.
    auto* block = new (std::nothrow) ThreadBlock;
    if (!block)
        return &g_fallback;
    block->ThreadId = ThisThreadNumber();
    pthread_setspecific(g_key, block);
    return block;
}

void ReleaseThreadBlock() {
    ThreadBlock* block = ExistingThreadBlock();
    if (!block)
        return;
    // Clearing the slot first keeps the key's destructor from deleting the block again at thread
    // exit.
    pthread_setspecific(g_key, nullptr);
    delete block;
}

} // namespace scryer
