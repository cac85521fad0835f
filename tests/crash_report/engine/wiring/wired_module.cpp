// A test module built like Ralvento (fault bridge, then the crash-report library started from
// DllMain) with an options block: nothing but the library's own start connects its processing,
// report log and freeze reports. The test sets the log folder and the freeze options at run time.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/FreezeThread.h"
#include "crash_report/engine/ProcessingLock.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "server_module/orvSehBridge.h"

#include <windows.h>

#include <mutex>

namespace {

HINSTANCE g_module = nullptr;

bool StartSehBridge() { return orv::InstallSehBridge(g_module); }

const scryer::ModuleStep kSteps[] = {
    {StartSehBridge, orv::RemoveSehBridge},
    {scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true},
};
scryer::ModuleSteps g_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);

__attribute__((noinline)) int FaultingFunction(volatile int* at) { return *at + 1; }

// One fault site for every call: the same fault gives the same exception ID.
DWORD WINAPI FaultInThread(void*) { return DWORD(FaultingFunction(nullptr)); }

} // namespace

// Reports go to the log `path`, repeated faults are counted, no version check.
extern "C" BOOL __stdcall WiredLogTo(const char* path)
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.SetLogFolder(path);
    options.SetWriteLog(1);
    options.SetReportSections(options.ReportSections()
                                  .With(scryer::ReportSection::CountRepeats)
                                  .Without(scryer::ReportSection::DropLogOfOtherVersion));
    return options.TerminateAction() == 0 && options.AutoCrashAction() == 0 && options.DialogStyle() == 0;
}

// DropLogOfOtherVersion: a log another version wrote is deleted before saving.
extern "C" void __stdcall WiredCheckLogVersion(BOOL check)
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.SetReportSections(options.ReportSections().With(scryer::ReportSection::DropLogOfOtherVersion, check));
}

// A fault in a thread the module starts: the thread ends, the module lives on. Its exit code.
extern "C" DWORD __stdcall WiredFaultInThread()
{
    HANDLE thread = CreateThread(nullptr, 0, FaultInThread, nullptr, 0, nullptr);
    if (!thread)
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0)
        GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

extern "C" BOOL __stdcall WiredWatchFreezes(int limitSeconds)
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.SetFreezeLimitSeconds(limitSeconds);
    options.SetFreezeCheck(1);
    scryer::StartFreezeCheck();
    return scryer::FreezeThreadHandle() != nullptr;
}

extern "C" void __stdcall WiredStopWatching()
{
    scryer::StopFreezeCheck();
    scryer::CurrentScryerLogOptions().SetFreezeCheck(0);
}

namespace {

DWORD WINAPI HoldProcessing(void* ms)
{
    std::lock_guard<scryer::ProcessingLock> hold(scryer::ProcessingMainLock());
    Sleep(DWORD(uintptr_t(ms)));
    return 0;
}

} // namespace

// Another thread holds the processing's main lock for `ms`, as a report in progress does. The
// thread's handle.
extern "C" HANDLE __stdcall WiredHoldProcessing(int ms)
{
    HANDLE thread = CreateThread(nullptr, 0, HoldProcessing, reinterpret_cast<void*>(uintptr_t(ms)), 0, nullptr);
    Sleep(50); // it holds the lock now
    return thread;
}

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
