// The global allocator entries of a module that tracks its leaks: linked into that module only
// (not part of the library), built with frame pointers so that each entry's frame leads to the
// program's call. Every entry is its own frame: the tracker records from it.
#include "crash_report/leaks/ModuleAllocator.h"

#include <new>

namespace {

[[gnu::always_inline]] inline void* Allocate(size_t size, const void* frame)
{
    void* p = scryer::ModuleGetMem(size ? size : 1, frame);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

[[gnu::noinline]] void* operator new(size_t size) { return Allocate(size, __builtin_frame_address(0)); }
[[gnu::noinline]] void* operator new[](size_t size) { return Allocate(size, __builtin_frame_address(0)); }
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return scryer::ModuleGetMem(size ? size : 1, __builtin_frame_address(0));
}
[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return scryer::ModuleGetMem(size ? size : 1, __builtin_frame_address(0));
}
void operator delete(void* p) noexcept { scryer::ModuleFreeMem(p); }
void operator delete[](void* p) noexcept { scryer::ModuleFreeMem(p); }
void operator delete(void* p, size_t) noexcept { scryer::ModuleFreeMem(p); }
void operator delete[](void* p, size_t) noexcept { scryer::ModuleFreeMem(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { scryer::ModuleFreeMem(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { scryer::ModuleFreeMem(p); }
