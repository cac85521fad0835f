// The module's memory-manager table: every global operator new/delete of a module that links the
// allocator entries (LeakOperatorNew.cpp) goes through it, so the leak tracker can wrap whatever
// manager the module uses (the C run time's by default, a shared one where the module binds it).
#pragma once

#include "crash_report/leaks/SLeaks.h"

#include <cstddef>

namespace scryer {

// The manager the module allocates with while no tracker is installed. Set it before the first
// allocation (the tracker saves the entries it finds when it starts).
LeakMemoryManager& ModuleMemoryTable();

// The allocator entries: through the tracker once it is installed, else through the table.
// `callerFrame` is the frame of the entry the program called (its return address is the
// program's call site).
void* ModuleGetMem(size_t size, const void* callerFrame, bool object = false);
void ModuleFreeMem(void* block);
void* ModuleReallocMem(void* block, size_t size, const void* callerFrame);

} // namespace scryer
