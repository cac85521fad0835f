// A module that carries the library the way a product module would (its step, the wraps, the
// tracked allocator) with an options block that turns leak tracking on (0x11). Nothing here calls
// the leak callbacks: the library's start and end run the tracker and its report, which reaches
// the processing; the processing's log stage writes the report to the file the host names.
// The tests find the allocating lines by the CARRIED- markers, so the marked lines keep their text.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/engine/WorkingOptions.h"
#include "crash_report/leaks/LeakCallbacks.h"
#include "crash_report/leaks/SLeaks.h"
#include "crash_report/options/TScryerModuleOptionsEx.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

char g_reportFile[MAX_PATH];
void* g_kept[8];
int g_keptCount;

void AppendReport(const scryer::TScryerModuleOptions&, const std::string& reportText)
{
    if (std::FILE* out = std::fopen(g_reportFile, "ab")) {
        std::fwrite(reportText.data(), 1, reportText.size(), out);
        std::fputs("\r\n=== end of report\r\n", out);
        std::fclose(out);
    }
}

struct Payload {
    char bytes[40];
};

__attribute__((noinline)) Payload* MakePayload()
{
    return new Payload(); // CARRIED-TWICE
}

} // namespace

extern "C" void SetLeakReportFile(const char* path)
{
    std::snprintf(g_reportFile, sizeof g_reportFile, "%s", path);
    scryer::ProcessingStages stages = scryer::CurrentProcessingStages();
    stages.saveReportToLog = AppendReport;
    scryer::SetProcessingStages(stages);
}

extern "C" void LeakTwice()
{
    for (int i = 0; i < 2; ++i)
        g_kept[g_keptCount++] = MakePayload();
}

extern "C" void LeakOnce()
{
    g_kept[g_keptCount++] = new char[100]; // CARRIED-ONCE
}

// Written one byte past its end: noticed when freed, reported when the library ends.
extern "C" void OverrunAndFree()
{
    char* block = new char[10];
    block[10] = 1;
    delete[] block;
}

// The program changes the leak message's text while it runs: the report at unload, after the
// library's end, still uses it (the options go through the options file).
extern "C" void SetLeakText(const char* text) { scryer::WorkingOptions()->SetText(scryer::TextId::MemoryLeak, text); }

// Recorded by the free path, waiting for the library's end.
extern "C" unsigned PendingOverruns() { return scryer::PendingLeakErrors(1); }

extern "C" int LeakTrackingOn() { return scryer::LeakTrackingActive() ? 1 : 0; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: DisableThreadLibraryCalls(instance); return g_steps.Start();
    case DLL_PROCESS_DETACH: g_steps.End(); return TRUE;
    default: return TRUE;
    }
}
