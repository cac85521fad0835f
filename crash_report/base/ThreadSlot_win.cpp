#include "crash_report/base/ThreadSlot.h"

#include <windows.h>

namespace scryer {
namespace {

DWORD g_slot = TLS_OUT_OF_INDEXES;

} // namespace

// Windows keeps no destructor with a slot: blocks go back at the thread's end through the
// library's thread hooks, or are taken back from ended threads by the reserve.
bool CreateThreadSlot(void (*)(void*))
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

bool ThreadHasEnded(uint32_t number)
{
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, number);
    if (!thread)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no thread of that number
    DWORD code = 0;
    const bool ended = GetExitCodeThread(thread, &code) && code != STILL_ACTIVE;
    CloseHandle(thread);
    return ended;
}

} // namespace scryer
