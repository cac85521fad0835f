// Built with frame pointers: the allocation records from this entry's frame.
#include "crash_report/leaks/TLeakObject.h"

#include "crash_report/leaks/ModuleAllocator.h"

#include <new>

namespace scryer {

[[gnu::noinline]] void* TLeakObject::operator new(size_t size)
{
    void* block = ModuleGetMem(size, __builtin_frame_address(0), true);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void TLeakObject::operator delete(void* block) noexcept { ModuleFreeMem(block); }

} // namespace scryer
