// A test module built like Ralvento: the fault bridge, then the crash-report library (ending
// last), started from DllMain as one list of steps. The build makes copies without an options
// block, with an SLDATA resource and with a block at the file's end.
#include "crash_report/ModuleSteps.h"
#include "crash_report/NotifyException.h"
#include "crash_report/ScryerLog.h"
#include "server_module/orvSehBridge.h"
#include "tests/crash_report/startup/slt_probes.h"

#include <windows.h>

#include <atomic>

namespace {

HINSTANCE g_module = nullptr;
std::atomic<uint32_t> g_notified{0};

bool StartSehBridge() { return orv::InstallSehBridge(g_module); }

const scryer::ModuleStep kSteps[] = {
    {StartSehBridge, orv::RemoveSehBridge},
    {scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true},
};
scryer::ModuleSteps g_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);

} // namespace

extern "C" void __stdcall SltState(SltView* view)
{
    FillView(*view);
    view->Notified = g_notified;
}
extern "C" void __stdcall SltThrowAndCatch(SltThrow* result) { ThrowAndCatch(*result); }
extern "C" void __stdcall SltFaultAndCatch(SltFault* result) { FaultAndCatch(*result); }
extern "C" BOOL __stdcall SltGuardedFault() { return GuardedFault(); }
extern "C" int __stdcall SltThrowCatchTimes(int count) { return ThrowCatchTimes(count); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    try {
        switch (reason) {
        case DLL_PROCESS_ATTACH:
            g_module = instance;
            DisableThreadLibraryCalls(instance);
            scryer::SetNotifyObserver([](const scryer::NotifiedException&) { ++g_notified; });
            return g_steps.Start();
        case DLL_PROCESS_DETACH: g_steps.End(); return TRUE;
        default: return TRUE;
        }
    } catch (...) {
        return FALSE;
    }
}
