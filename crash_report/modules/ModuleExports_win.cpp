#include "crash_report/modules/ModuleExports.h"

#include "crash_report/base/TextHelpers.h"

#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <optional>
#include <set>

namespace scryer {

uint32_t ResolveModuleExport(uint32_t handle, const std::string& name)
{
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle)), name.c_str());
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

namespace {

// The file names of the modules loaded now, in lower case.
std::set<std::string> LoadedModuleNames()
{
    std::set<std::string> names;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
        names.insert(LowerCase(entry.szModule));
    CloseHandle(snapshot);
    return names;
}

} // namespace

ExportResolver LoadedForwarderResolver(uint32_t handle)
{
    auto loaded = std::make_shared<std::optional<std::set<std::string>>>();
    return [handle, loaded](const std::string& name, const std::string& forwarder) -> uint32_t {
        const std::string target = ForwarderModuleName(forwarder);
        if (target.empty())
            return 0;
        if (!*loaded)
            *loaded = LoadedModuleNames();
        return (*loaded)->count(target) ? ResolveModuleExport(handle, name) : 0;
    };
}

} // namespace scryer
