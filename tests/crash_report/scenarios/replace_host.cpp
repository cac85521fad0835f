// A console program carrying the library (slgen: the log rates.slf where it runs, no dialog). It
// loads the plug-ins named on its command line one after the other, each after the last is
// unloaded, at the same base (both are linked for it), and calls their Compute. The callback it
// hands them reports a missing rate table to the library from inside the plug-in's frames, as a
// plug-in host's error handler would (ExceptionManager), and returns. Prints each plug-in's base.
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ExceptionManager.h"
#include "crash_report/engine/ScryerLog.h"
#include "tests/crash_report/scenarios/rate_plugin.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace rates {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

__attribute__((noinline)) void MissingTable(int step)
{
    const std::runtime_error error("rate table " + std::to_string(step) + " missing");
    scryer::ExceptionManager(&error, 0, 0, scryer::RunningModuleHandle());
}

} // namespace rates

int main(int argc, char** argv)
{
    if (!rates::g_steps.Start())
        return 4;
    for (int i = 1; i < argc; ++i) {
        HMODULE plugin = LoadLibraryA(argv[i]);
        const auto compute =
            plugin ? reinterpret_cast<ComputeFunction>(reinterpret_cast<void*>(GetProcAddress(plugin, "Compute")))
                   : nullptr;
        if (!compute)
            return 3;
        std::printf("%s base=%p result=%d\n", argv[i], static_cast<void*>(plugin), compute(rates::MissingTable));
        std::fflush(stdout);
        FreeLibrary(plugin);
    }
    rates::g_steps.End();
    return 0;
}
