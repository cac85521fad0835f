/*
 * Binds the module to the shared memory manager exported by orvmemorym.dll and routes every global
 * new and delete through it. Blocks allocated on this side can therefore be freed through the same
 * manager's FreeMem by other modules. The binding happens at the first use, either the first
 * allocation or an explicit BindSharedMemoryManager call.
 */
#include "server_module/orvmemorym_intf.h"

#include <atomic>
#include <new>

namespace orv {
namespace {

TorvMemoryManager g_manager{};
std::atomic<bool> g_bound{false};

} // namespace

// Racing first binders fill the same record with the same values, so no lock is needed. The
// binding is never undone: static destructors at detach may still free shared blocks.
const TorvMemoryManager& SharedMemoryManager()
{
    if (!g_bound.load(std::memory_order_acquire)) {
        TorvMemoryManager record{};
        DllGetMemoryManager(&record);
        g_manager = record;
        // The record counts as bound only when all three pointers are filled. Otherwise later
        // calls fetch it again.
        g_bound.store(record.GetMem && record.FreeMem && record.ReallocMem, std::memory_order_release);
    }
    return g_manager;
}

bool BindSharedMemoryManager()
{
    SharedMemoryManager();
    return g_bound.load(std::memory_order_acquire);
}

} // namespace orv

namespace {

void* SharedNew(std::size_t size)
{
    const auto& mm = orv::SharedMemoryManager();
    // Sizes from 0x7FFFFFF0 upward are refused so that the int32 argument cannot overflow. A
    // request for 0 bytes asks for 1, so each new still gets its own block. A missing GetMem or a
    // null block throws bad_alloc.
    void* p = size < 0x7FFFFFF0u && mm.GetMem ? mm.GetMem(static_cast<int32_t>(size ? size : 1)) : nullptr;
    if (!p)
        throw std::bad_alloc();
    return p;
}

void SharedDelete(void* p) noexcept
{
    if (p)
        orv::SharedMemoryManager().FreeMem(p);
}

} // namespace

void* operator new(std::size_t size) { return SharedNew(size); }
void* operator new[](std::size_t size) { return SharedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn that bad_alloc into nullptr.
    try {
        return SharedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { SharedDelete(p); }
void operator delete[](void* p) noexcept { SharedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { SharedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { SharedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { SharedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { SharedDelete(p); }
