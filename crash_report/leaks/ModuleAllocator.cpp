/*
 * Routes the module's allocations through its leak tracker once that is installed, and otherwise
 * straight to a manager table that defaults to the C run time's malloc, free and realloc.
 */
#include "crash_report/leaks/ModuleAllocator.h"

#include <cstdlib>

namespace scryer {
namespace {

// A zero size is raised to one, so malloc and realloc are never asked for zero bytes.
void* CrtGetMem(size_t size) { return std::malloc(size ? size : 1); }
void CrtFreeMem(void* block) { std::free(block); }
void* CrtReallocMem(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

} // namespace

LeakMemoryManager& ModuleMemoryTable()
{
    // A function-local static, built on the first call with the run-time entries; callers may
    // replace its entries before the first allocation.
    static LeakMemoryManager table{CrtGetMem, CrtFreeMem, CrtReallocMem};
    return table;
}

void* ModuleGetMem(size_t size, const void* callerFrame, bool object)
{
    LeakTracker& tracker = ModuleLeakTracker();
    return tracker.Installed() ? tracker.GetMem(size, callerFrame, object) : ModuleMemoryTable().getMem(size);
}

void ModuleFreeMem(void* block)
{
    LeakTracker& tracker = ModuleLeakTracker();
    // Once installed, the tracker receives every free, null included; without it a null block
    // never reaches the table.
    if (tracker.Installed())
        tracker.FreeMem(block);
    else if (block)
        ModuleMemoryTable().freeMem(block);
}

void* ModuleReallocMem(void* block, size_t size, const void* callerFrame)
{
    LeakTracker& tracker = ModuleLeakTracker();
    return tracker.Installed() ? tracker.ReallocMem(block, size, callerFrame)
                               : ModuleMemoryTable().reallocMem(block, size);
}

} // namespace scryer
