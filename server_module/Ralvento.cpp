// Ralvento's start and end. C++ gives no order between the static initialisers of different
// files, so the module's units start here, as one explicit list of steps, from DllMain. Everything here
// is loader-lock safe: no threads, no waiting, no loading of DLLs the module does not import.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"
#include "server_module/orvCallStack.h"
#include "server_module/orvScryerCallStack.h"
#include "server_module/orvSehBridge.h"
#include "server_module/orvServerCom.h"
#include "server_module/orvServerObjs.h"
#include "server_module/orvmemorym_intf.h"
#include "server_module/sUpdateCeps.h"

#include <windows.h>

namespace orv {
#ifdef ORV_RALVENTO_TEST_METHODS
void RegisterTestMethods(); // the test build's extra methods
#endif
} // namespace orv

namespace {

HINSTANCE g_module = nullptr;
orv::ScryerCallStackProvider g_callStacks;

bool StartSehBridge() { return orv::InstallSehBridge(g_module); }
bool RegisterMethods()
{
    orv::RegisterServerMethod(orv::kFixUpdatesMethodName, orv::ComServerMethod<orv::FixUpdates>);
#ifdef ORV_RALVENTO_TEST_METHODS
    orv::RegisterTestMethods();
#endif
    return true;
}

bool StartScryerLog()
{
    // Ralvento carries no options block, so the library stays dormant: it installs nothing and
    // its call-stack provider never finds a stack.
    if (!scryer::ScryerLog::StartStep())
        return false;
    orv::SetCallStackProvider(&g_callStacks);
    return orv::RegisterErrorCodeBoundaries();
}

// Start order top to bottom, end order bottom to top, the crash-report library's end last. The
// shared memory manager stays bound after the end: static destructors may still free its blocks.
const scryer::ModuleStep kSteps[] = {
    {orv::BindSharedMemoryManager, nullptr},    {StartSehBridge, orv::RemoveSehBridge},
    {nullptr, orv::FiniCallStackLog},           {StartScryerLog, scryer::ScryerLog::EndStep, true},
    {orv::InitServerObjs, orv::FiniServerObjs}, {RegisterMethods, nullptr},
};
scryer::ModuleSteps g_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    try {
        switch (reason) {
        case DLL_PROCESS_ATTACH:
            g_module = instance;
            DisableThreadLibraryCalls(instance);
            return g_steps.Start();
        case DLL_PROCESS_DETACH: g_steps.End(); return TRUE;
        default: return TRUE;
        }
    } catch (...) {
        return FALSE;
    }
}
