// Native stand-in on a pthread key; a thread's block is released when the thread ends.
#include "crash_report/base/ThreadSlot.h"

#include <pthread.h>

#include <cstdlib>

namespace scryer {
namespace {

// The key that holds each thread's block pointer; it is valid only while g_ready is true, and
// every slot call checks that first.
pthread_key_t g_key;
bool g_ready = false;

} // namespace

// Creates the key once, so a second call keeps the same key; pthread calls release with a thread's
// value when that thread exits, but only if the value is non-null.
bool CreateThreadSlot(void (*release)(void*))
{
    if (!g_ready)
        g_ready = pthread_key_create(&g_key, release) == 0;
    return g_ready;
}

void DeleteThreadSlot()
{
    if (g_ready)
        pthread_key_delete(g_key);
    g_ready = false;
}

bool ThreadSlotReady() { return g_ready; }
void* ThreadSlotValue() { return g_ready ? pthread_getspecific(g_key) : nullptr; }
bool SetThreadSlotValue(void* value) { return g_ready && pthread_setspecific(g_key, value) == 0; }

void* AllocateRaw(size_t size) { return std::malloc(size); }
void FreeRaw(void* memory) { std::free(memory); }
uint32_t CurrentThreadNumber() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pthread_self())); }
// Always false, so the reserve's pass that takes back the blocks of ended threads never frees a
// block here.
bool ThreadHasEnded(uint32_t) { return false; }

} // namespace scryer
