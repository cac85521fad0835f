// The leak-tracking test module: its data block turns tracking on (options 0x11), it leaks two
// blocks from one place, one from another and one from code without line information, and at
// unload its report goes to the file the host names. The tests find the allocating lines by the
// LEAK- markers, so the marked lines keep their text.
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/leaks/LeakCallbacks.h"
#include "crash_report/leaks/LeakDispatch.h"
#include "crash_report/leaks/LeakStart.h"
#include "crash_report/leaks/TLeakObject.h"
#include "crash_report/report/CallStackTable.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

char g_reportFile[MAX_PATH];
void* g_kept[8];
int g_keptCount;

// The library's processing is not part of this module: the leak report is written as its
// exception line and call-stack section.
void WriteReport(const scryer::LeakDispatchRequest& request)
{
    std::FILE* out = std::fopen(g_reportFile, "ab");
    if (!out)
        return;
    std::fprintf(out, "%s: %s\r\nAddress: %08X\r\n", request.className.c_str(), request.message.c_str(),
                 unsigned(request.address));
    if (request.stack) {
        scryer::ReportThreads threads;
        const std::string section = scryer::BuildCallStackSection(request.stack, threads, scryer::ReportOptions());
        std::fwrite(section.data(), 1, section.size(), out);
    }
    std::fclose(out);
}

struct Payload {
    char bytes[40];
};

// An object of the framework's base class, named by its class in the report; the buffer it owns
// leaks with it (folded into it only with LeakOption::FoldChildren, which this module leaves off).
class TLeakyWidget : public scryer::TLeakObject {
public:
    TLeakyWidget() : buffer_(new char[24]) {}

private:
    char* buffer_;
};

__attribute__((noinline)) Payload* MakePayload()
{
    return new Payload(); // LEAK-TWICE
}

} // namespace

extern "C" void* LeakWithoutLines();

extern "C" void SetLeakReportFile(const char* path) { std::snprintf(g_reportFile, sizeof g_reportFile, "%s", path); }

extern "C" void LeakTwice()
{
    for (int i = 0; i < 2; ++i)
        g_kept[g_keptCount++] = MakePayload();
}

extern "C" void LeakOnce()
{
    g_kept[g_keptCount++] = new char[100]; // LEAK-ONCE
}

extern "C" void LeakObject()
{
    g_kept[g_keptCount++] = new TLeakyWidget(); // LEAK-OBJECT
}

extern "C" void LeakUnlined() { g_kept[g_keptCount++] = LeakWithoutLines(); }

// Written one byte past its end: noticed when freed, reported with the leaks.
extern "C" void OverrunAndFree()
{
    char* block = new char[10];
    block[10] = 1;
    delete[] block;
}

// A block freed in time is no leak.
extern "C" void AllocateAndFree() { delete new Payload(); }

extern "C" int LeakTrackingOn() { return scryer::LeakTrackingActive() ? 1 : 0; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    const auto module = uint32_t(reinterpret_cast<uintptr_t>(instance));
    if (reason == DLL_PROCESS_ATTACH) {
        // Stands for the library's start-up, which makes handling active in a module with a block.
        scryer::SetHandlingActive(true);
        scryer::SetLeakDispatch(WriteReport);
        if (scryer::StartLeakTracking(module))
            scryer::InstallLeakCallbacks(scryer::ModuleLeakTracker(), module);
    } else if (reason == DLL_PROCESS_DETACH) {
        scryer::FinishLeakTracking();
    }
    return TRUE;
}
