// An ISAPI extension that carries the library: its entry keeps the request's control block and
// answers with the error page.
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WebOutput.h"
#include "tests/crash_report/ui/pages/WebProbe.h"

#include <windows.h>
#include <httpext.h>

extern "C" {

BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* version)
{
    version->dwExtensionVersion = MAKELONG(0, 5);
    lstrcpynA(version->lpszExtensionDesc, "probe", HSE_MAX_EXT_DLL_NAME_LEN);
    return TRUE;
}

DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb)
{
    scryer::SetHtmlPageNumberSource([] { return webprobe::kPageNumber; });
    scryer::SetServerECB(ecb);
    const bool written =
        scryer::WriteWebErrorPage(scryer::GenerateHTML(webprobe::kReport, false, "", "Error occurred"));
    scryer::SetServerECB(nullptr);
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
