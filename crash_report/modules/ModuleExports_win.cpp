#include "crash_report/modules/ModuleExports.h"

#include <windows.h>

#include <map>
#include <memory>

namespace scryer {

uint32_t ResolveModuleExport(uint32_t handle, const std::string& name)
{
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle)), name.c_str());
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

ExportResolver LoadedForwarderResolver(uint32_t handle)
{
    // Whether each module named by a forwarder is loaded, asked once: a module that is not loaded
    // is searched for on disk, a millisecond and more each time.
    auto loaded = std::make_shared<std::map<std::string, bool>>();
    return [handle, loaded](const std::string& name, const std::string& forwarder) -> uint32_t {
        const std::string target = ForwarderModuleName(forwarder);
        if (target.empty())
            return 0;
        auto known = loaded->find(target);
        if (known == loaded->end())
            known = loaded->emplace(target, GetModuleHandleA(target.c_str()) != nullptr).first;
        return known->second ? ResolveModuleExport(handle, name) : 0;
    };
}

} // namespace scryer
