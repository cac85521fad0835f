#include "crash_report/base/ThreadSlot.h"

#include <windows.h>

namespace scryer {
namespace {

DWORD g_slot = TLS_OUT_OF_INDEXES;

} // namespace

bool CreateThreadSlot()
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        g_slot = TlsAlloc();
    return g_slot != TLS_OUT_OF_INDEXES;
}

void DeleteThreadSlot()
{
    if (g_slot != TLS_OUT_OF_INDEXES)
        TlsFree(g_slot);
    g_slot = TLS_OUT_OF_INDEXES;
}

bool ThreadSlotReady() { return g_slot != TLS_OUT_OF_INDEXES; }

void* ThreadSlotValue()
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return nullptr;
    // A successful TlsGetValue still sets the last error: keep the caller's.
    const DWORD error = GetLastError();
    void* value = TlsGetValue(g_slot);
    SetLastError(error);
    return value;
}

bool SetThreadSlotValue(void* value) { return g_slot != TLS_OUT_OF_INDEXES && TlsSetValue(g_slot, value); }

void* AllocateRaw(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void FreeRaw(void* memory) { HeapFree(GetProcessHeap(), 0, memory); }
uint32_t CurrentThreadNumber() { return GetCurrentThreadId(); }

} // namespace scryer
