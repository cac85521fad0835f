#include "crash_report/engine/CurrentScryerLogOptions.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/modules/ScryerModulesList.h"

#include <cstdio>
#include <mutex>

namespace scryer {
namespace {

// Where the library is not active (the module carries no options block, or one whose mark is
// damaged) a program that sets its options at the start must still run: it gets options of its
// own that nothing reads, and the developer is told once, on the debugger output.
TScryerModuleOptions& InactiveOptions(uint32_t module, IModuleRecords& modules)
{
    static TScryerModuleOptions options; // no module: never published
    static std::once_flag told;
    std::call_once(told, [&] {
        const std::string name = modules.FileName(module);
        char text[1024];
        std::snprintf(text, sizeof text,
                      "\r\nCannot use 'CurrentScryerLogOptions' function in module \"%s\" without activate ScryerLog.\r\n"
                      "To activate ScryerLog use the new IDE \"Project/ScryerLog Options...\" menu.",
                      name.c_str());
        WriteDebuggerLine(text);
    });
    return options;
}

} // namespace

TScryerModuleOptions& CurrentScryerLogOptions()
{
    const uint32_t module = RunningModuleHandle();
    std::unique_ptr<IModuleRecords> modules = OpenLiveModuleRecords();
    if (!RawStackSnapshotsStarted())
        return InactiveOptions(module, *modules);
    TScryerModuleInfo* record = modules->Record(module);
    if (!record || !record->options)
        return InactiveOptions(module, *modules);
    return *record->options;
}

} // namespace scryer
