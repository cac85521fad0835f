// An ISAPI extension that carries the library (its step and an options block): the library's hook
// of the extension's entry captures each request's control block. The entry writes its own page,
// then answers with the library's error page, which reaches the client through that block.
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WebOutput.h"
#include "tests/crash_report/ui/pages/WebProbe.h"

#include <windows.h>
#include <httpext.h>

namespace {
const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);
} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: DisableThreadLibraryCalls(instance); return g_steps.Start();
    case DLL_PROCESS_DETACH: g_steps.End(); return TRUE;
    default: return TRUE;
    }
}

BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* version)
{
    version->dwExtensionVersion = MAKELONG(0, 5);
    lstrcpynA(version->lpszExtensionDesc, "probe", HSE_MAX_EXT_DLL_NAME_LEN);
    return TRUE;
}

DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb)
{
    scryer::SetHtmlPageNumberSource([] { return webprobe::kPageNumber; });
    char own[] = "<p>the extension's page</p>";
    DWORD size = sizeof own - 1;
    ecb->WriteClient(ecb->ConnID, own, &size, 0);
    const bool written =
        scryer::WriteWebErrorPage(scryer::GenerateHTML(webprobe::kReport, false, "", "Error occurred"));
    return written ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
}

// What the host's WriteClient asks while the page is written.
BOOL WINAPI ProbeSendingError() { return scryer::SendingWebError(); }
BOOL WINAPI ProbeIsISAPI() { return scryer::IsISAPIModule() && !scryer::CanShowDialogs(); }
}

extern "C" BOOL WINAPI ProbeWriteWithoutEcb() { return scryer::WriteWebErrorPage("<p>page</p>"); }

extern "C" BOOL WINAPI ProbeIsConsole() { return scryer::IsConsoleProgram(); }
extern "C" void WINAPI ProbeLastWarning(char* text, int size)
{
    lstrcpynA(text, scryer::LastWarningText().c_str(), size);
}
