// An ISAPI extension carrying the library (slgen: the send dialog's style, which a web server's
// extension must never show). Each request writes the first part of its page to the client, then
// fails: the client gets the library's error page through the server's control block.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"
#include "tests/crash_report/scenarios/ScenarioSteps.h"

#include <windows.h>
#include <httpext.h>

#include <cstring>

namespace quotes {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

struct Tariff {
    double* rates = nullptr; // never loaded: the fault
};

__attribute__((noinline)) double Rate(const Tariff& tariff, int row) { return tariff.rates[row]; }
__attribute__((noinline)) void WriteQuote(EXTENSION_CONTROL_BLOCK* block, const Tariff& tariff)
{
    char head[] = "<html><body><h1>Quote</h1>";
    DWORD size = DWORD(std::strlen(head));
    block->WriteClient(block->ConnID, head, &size, 0);
    const double rate = Rate(tariff, 7);
    char tail[64];
    size = DWORD(wsprintfA(tail, "<p>%d</p></body></html>", int(rate)));
    block->WriteClient(block->ConnID, tail, &size, 0);
}

} // namespace quotes

extern "C" BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* version)
{
    version->dwExtensionVersion = MAKELONG(0, 6);
    lstrcpynA(version->lpszExtensionDesc, "Quotes", HSE_MAX_EXT_DLL_NAME_LEN);
    return TRUE;
}

extern "C" DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* block)
{
    quotes::Tariff tariff;
    quotes::WriteQuote(block, tariff);
    return HSE_STATUS_SUCCESS;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    return scenarios::RunModuleSteps(quotes::g_steps, reason);
}
