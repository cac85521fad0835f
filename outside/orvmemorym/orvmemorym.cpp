// Stand-in for the outside shared memory manager: every module of the process that binds to it
// allocates and frees through the same process heap, so blocks may change hands freely.
#include "server_module/orvServerIntf_win.h"

namespace {

void* ORV_REGISTER HeapGetMem(int32_t size)
{
    return size < 0 ? nullptr : HeapAlloc(GetProcessHeap(), 0, size ? static_cast<SIZE_T>(size) : 1);
}

int32_t ORV_REGISTER HeapFreeMem(void* p) { return !p || HeapFree(GetProcessHeap(), 0, p) ? 0 : 1; }

void* ORV_REGISTER HeapReallocMem(void* p, int32_t size)
{
    if (!p)
        return HeapGetMem(size);
    if (size <= 0) {
        HeapFreeMem(p);
        return nullptr;
    }
    return HeapReAlloc(GetProcessHeap(), 0, p, static_cast<SIZE_T>(size));
}

} // namespace

extern "C" void __stdcall DllGetMemoryManager(orv::TorvMemoryManager* out)
{
    if (out)
        *out = {HeapGetMem, HeapFreeMem, HeapReallocMem};
}
