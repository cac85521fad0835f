/*
 * Finds the event export of the module where the current exception happened, so that raising an
 * event reaches that module's copy of the library before this one's. The options-block version
 * used in that check is read once per module handle and cached.
 */
#include "crash_report/events/ScryerEvents.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/ModuleExports.h"

#include <map>
#include <mutex>

namespace scryer {
namespace {

// Each event would read the module's options block again: its version is kept per handle.
uint16_t CachedModuleDataVersion(uint32_t module)
{
    static std::mutex lock;
    static std::map<uint32_t, uint16_t> versions;
    std::lock_guard<std::mutex> hold(lock);
    auto found = versions.find(module);
    if (found == versions.end())
        found = versions.emplace(module, ModuleDataVersion(module)).first;
    return found->second;
}

} // namespace

uint32_t FindMainModuleExport(uint32_t module, const char* name)
{
    // Module 0 stands for the module that holds the current record's address; when no module holds
    // it, the result is 0.
    if (!module)
        module = ModuleOfAddress(CurrentExceptionRecord().address);
    const uint32_t self = RunningModuleHandle();
    if (!module || module == self || !EventExportApplies(module, self, CachedModuleDataVersion(module)))
        return 0;
    return ResolveModuleExport(module, name);
}

} // namespace scryer
