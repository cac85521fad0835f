// A plug-in carrying the library, loaded by a host that does not carry it (slgen: the log
// stock.slf where it runs, the send dialog's style: the host is a console program, so the report goes to
// its console). Its export PluginRun("fault") writes through a null pointer on the host's thread.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"
#include "tests/crash_report/scenarios/ScenarioSteps.h"

#include <windows.h>

#include <string>

namespace stock {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

struct Shelf {
    int* counts = nullptr; // never allocated: the fault
};

__attribute__((noinline)) void Restock(Shelf& shelf, int item) { shelf.counts[item] += 12; }
__attribute__((noinline)) void Inventory(Shelf& shelf) { Restock(shelf, 5); }

} // namespace stock

extern "C" __declspec(dllexport) int PluginRun(const char* what)
{
    if (std::string(what) != "fault")
        return 2;
    stock::Shelf shelf;
    stock::Inventory(shelf);
    return 0;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    return scenarios::RunModuleSteps(stock::g_steps, reason);
}
