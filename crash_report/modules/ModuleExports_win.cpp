#include "crash_report/modules/ModuleExports.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/base/TextHelpers.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <set>

namespace scryer {

uint32_t ResolveModuleExport(uint32_t handle, const std::string& name)
{
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle)), name.c_str());
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

ExportResolver LoadedForwarderResolver(uint32_t handle)
{
    auto loaded = std::make_shared<std::optional<std::set<std::string>>>();
    return [handle, loaded](const std::string& name, const std::string& forwarder) -> uint32_t {
        const std::string target = ForwarderModuleName(forwarder);
        if (target.empty())
            return 0;
        if (!*loaded) {
            std::set<std::string> names;
            for (uint32_t module : LiveModuleSource().LoadedHandles())
                names.insert(LowerCase(ExtractFileName(ModuleFileName(module))));
            *loaded = std::move(names);
        }
        return (*loaded)->count(target) ? ResolveModuleExport(handle, name) : 0;
    };
}

} // namespace scryer
