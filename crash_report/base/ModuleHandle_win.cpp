/*
 * Gives module handles as 32-bit values: a named module through the loader's lookup, and the
 * running module from the linker's image base symbol.
 */
#include "crash_report/base/ModuleHandle.h"

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace scryer {

uint32_t ModuleHandleOf(const std::string& moduleName)
{
    if (moduleName.empty())
        return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleA(moduleName.c_str())));
}

uint32_t RunningModuleHandle() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&__ImageBase)); }

} // namespace scryer
