#include "crash_report/modules/ModuleExports.h"

#include <windows.h>

namespace scryer {

uint32_t ResolveModuleExport(uint32_t handle, const std::string& name)
{
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle)), name.c_str());
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

} // namespace scryer
