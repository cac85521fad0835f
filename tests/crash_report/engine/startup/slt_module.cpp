// A test module built like Ralvento: the fault bridge, then the crash-report library (ending
// last), started from DllMain as one list of steps. The build makes copies without an options
// block, with an SLDATA resource and with a block at the file's end.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/LastHtmlPage.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/ScryerLog.h"
#include "server_module/orvSehBridge.h"
#include "tests/crash_report/engine/startup/slt_probes.h"

#include <windows.h>

#include <httpext.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Set in DllMain before the steps start, because StartSehBridge passes it to InstallSehBridge.
HINSTANCE g_module = nullptr;
// Written by the notify observer that DllMain installs, and read back through SltState.
std::atomic<uint32_t> g_notified{0};
std::atomic<bool> g_lastHandled{false}, g_lastLanguage{false};

bool StartSehBridge() { return orv::InstallSehBridge(g_module); }

// Steps in list order: the fault bridge first, then the crash-report library.
const scryer::ModuleStep kSteps[] = {
    {StartSehBridge, orv::RemoveSehBridge},
    {scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true},
};
// The count comes from the array, so adding a step needs no other change.
scryer::ModuleSteps g_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);

} // namespace

extern "C" void __stdcall SltState(SltView* view)
{
    // FillView fills the shared fields first; the notification fields are then overwritten with
    // this module's own counters.
    FillView(*view);
    view->Notified = g_notified;
    view->LastNotifiedHandled = g_lastHandled;
    view->LastNotifiedLanguage = g_lastLanguage;
}
extern "C" void __stdcall SltThrowAndCatch(SltThrow* result) { ThrowAndCatch(*result); }
extern "C" void __stdcall SltFaultAndCatch(SltFault* result) { FaultAndCatch(*result); }
extern "C" BOOL __stdcall SltGuardedFault() { return GuardedFault(); }
extern "C" int __stdcall SltThrowCatchTimes(int count) { return ThrowCatchTimes(count); }
extern "C" void __stdcall SltRaise(uint32_t code) { RaiseThroughImport(code); }
extern "C" void __stdcall SltUnwind() { UnwindThroughImport(); }
extern "C" BOOL __stdcall SltWriteStdout(const char* text)
{
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, std::strlen(text), &written, nullptr);
}
extern "C" void __stdcall SltLastHtmlPage(char* out, int size)
{
    const std::string page = scryer::LastHtmlPage();
    // Copies at most size - 1 characters, and the next line terminates the string even when the
    // page was cut short; size must be at least 1.
    std::strncpy(out, page.c_str(), size - 1);
    out[size - 1] = 0;
}
// A web-server extension's entry: one page through the server's WriteClient.
extern "C" DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* block)
{
    char page[] = "<html>probe</html>";
    // Drops the array's terminator, so only the page text is sent.
    DWORD size = sizeof page - 1;
    return block->WriteClient(block->ConnID, page, &size, 0) ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    try {
        switch (reason) {
        case DLL_PROCESS_ATTACH:
            g_module = instance;
            // Stops thread attach and detach calls, so DllMain only sees process attach and
            // detach.
            DisableThreadLibraryCalls(instance);
            // The observer is installed before the steps start, so notifications raised during
            // startup are counted.
            scryer::SetNotifyObserver([](const scryer::NotifiedException& e) {
                g_lastHandled = e.Handled;
                g_lastLanguage = e.Language;
                ++g_notified;
            });
            // The result of Start becomes the DllMain result; FALSE makes the module's load fail.
            return g_steps.Start();
        case DLL_PROCESS_DETACH: g_steps.End(); return TRUE;
        default: return TRUE;
        }
    } catch (...) {
        // An exception escaping the steps is turned into a failed DllMain instead of leaving the
        // loader.
        return FALSE;
    }
}
