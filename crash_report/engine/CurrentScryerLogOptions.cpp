#include "crash_report/engine/CurrentScryerLogOptions.h"

#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/modules/ScryerModulesList.h"

#include <cstdio>

namespace scryer {
namespace {

[[noreturn]] void NotActive(uint32_t module, IModuleRecords& modules)
{
    const std::string name = modules.FileName(module);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "\r\nCannot use 'CurrentScryerLogOptions' function in module \"%s\" without activate ScryerLog.\r\n"
                  "To activate ScryerLog use the new IDE \"Project/ScryerLog Options...\" menu.",
                  name.c_str());
    throw EAssertionFailed(text);
}

} // namespace

TScryerModuleOptions& CurrentScryerLogOptions()
{
    const uint32_t module = RunningModuleHandle();
    std::unique_ptr<IModuleRecords> modules = OpenLiveModuleRecords();
    if (!RawStackSnapshotsStarted())
        NotActive(module, *modules);
    TScryerModuleInfo* record = modules->Record(module);
    if (!record || !record->options)
        NotActive(module, *modules);
    return *record->options;
}

} // namespace scryer
