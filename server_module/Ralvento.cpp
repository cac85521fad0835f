// Ralvento's start and end. C++ gives no order between the static initialisers of different
// files, so the module's units start here, in one explicit table, from DllMain. Everything here
// is loader-lock safe: no threads, no waiting, no loading of DLLs the module does not import.
#include "server_module/orvCallStack.h"
#include "server_module/orvSehBridge.h"
#include "server_module/orvServerCom.h"
#include "server_module/orvServerObjs.h"
#include "server_module/orvmemorym_intf.h"
#include "server_module/sUpdateCeps.h"

#include <windows.h>

namespace orv {
#ifdef ORV_RALVENTO_TEST_METHODS
void RegisterTestMethods();  // the test build's extra methods
#endif
}

namespace {

HINSTANCE g_module = nullptr;

bool StartSehBridge() { return orv::InstallSehBridge(g_module); }
bool RegisterMethods() {
    orv::RegisterServerMethod(orv::kFixUpdatesMethodName, orv::ComServerMethod<orv::FixUpdates>);
#ifdef ORV_RALVENTO_TEST_METHODS
    orv::RegisterTestMethods();
#endif
    return true;
}

struct ModuleUnit {
    bool (*init)();
    void (*fini)();
};

// Start order top to bottom, end order bottom to top. The shared memory manager stays bound
// after the end: static destructors may still free its blocks.
const ModuleUnit kUnits[] = {
    {orv::BindSharedMemoryManager, nullptr},
    {StartSehBridge, orv::RemoveSehBridge},
    {nullptr, orv::FiniCallStackLog},
    {orv::InitServerObjs, orv::FiniServerObjs},
    {RegisterMethods, nullptr},
};
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
int g_started = 0;

void module_fini() {
    while (g_started > 0) {
        const auto& unit = kUnits[--g_started];
        if (unit.fini)
            unit.fini();
    }
}

bool module_init() {
    for (; g_started < kUnitCount; ++g_started) {
        const auto& unit = kUnits[g_started];
        if (unit.init && !unit.init()) {
            module_fini();
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    try {
        switch (reason) {
        case DLL_PROCESS_ATTACH:
            g_module = instance;
            DisableThreadLibraryCalls(instance);
            return module_init();
        case DLL_PROCESS_DETACH:
            module_fini();
            return TRUE;
        default:
            return TRUE;
        }
    } catch (...) {
        return FALSE;
    }
}
