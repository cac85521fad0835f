// The torture program's DLL: carries the library with its own options block and, when the
// environment asks for it (TORTURE_DLLMAIN=fault), writes through a null pointer in DllMain once
// the library has started, its reports going to the log folder TORTURE_LOG names.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <string>

namespace {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

std::string Environment(const char* name)
{
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

__attribute__((noinline)) void TortureModuleWriteAt(volatile int* at) { *at = 1; }

void FaultWhenAsked()
{
    if (Environment("TORTURE_DLLMAIN") != "fault")
        return;
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(0);
    options.SetSendOptions(scryer::SendOptionSet{});
    options.SetLogFolder(Environment("TORTURE_LOG"));
    options.SetErrorsToKeep(-1);
    // These options, not the program's, govern this module's reports.
    options.SetHandlingOptions(options.HandlingOptions().Without(scryer::HandlingOption::MainModuleGoverns));
    options.EndChange();
    TortureModuleWriteAt(nullptr);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (!g_steps.Start())
            return FALSE;
        FaultWhenAsked();
        return TRUE;
    case DLL_PROCESS_DETACH: g_steps.End(); return TRUE;
    default: return TRUE;
    }
}
