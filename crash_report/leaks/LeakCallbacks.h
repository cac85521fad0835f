// The library's side of the leak report. The tracker reports after the library has shut down, so
// its callbacks bring back the state the report needs (the leak list, the module lookups, the
// options kept in a temporary file), gather every leak with its located frames, report them all
// as one EMemoryLeak, and free everything again. Overruns and second frees noticed while freeing
// are only recorded there (operator delete cannot throw) and reported later.
#pragma once

#include "crash_report/capture/StackScan.h"
#include "crash_report/leaks/SLeaks.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

class TScryerModuleOptions;

// Longest leak description kept on a frame.
constexpr size_t kMaxLeakDescription = 64;

struct LeakReportState {
    std::unique_ptr<TScryerStackList> stack;
    int32_t totalBytes = 0;
    int32_t totalCount = 0;
    uint32_t leakAddress = 0;
    bool anyLeak = false; // false: the address is still the "no leak yet" marker
    bool libraryInitialized = false;
    uint32_t module = 0;
    std::unique_ptr<IAddressSpace> memory;
    std::unique_ptr<IModuleRecords> modules;
};
LeakReportState& CurrentLeakReport();

// The start-up's own state (lists, locks, buffers, threads list, emergency reserve), rebuilt
// before the leaks are gathered and freed after; provided by the library's start-up.
struct LeakLibraryHooks {
    void (*rebuild)() = nullptr;
    void (*teardown)() = nullptr;
};
void SetLeakLibraryHooks(const LeakLibraryHooks& hooks);

// A seam: lookups a test gives the report instead of the live process; null for the live ones.
using LeakLookupFactory = void (*)(std::unique_ptr<IAddressSpace>& memory, std::unique_ptr<IModuleRecords>& modules);
void SetLeakLookupFactory(LeakLookupFactory factory);

// Sets the tracker's callbacks, error handlers and end hook for module `module`.
void InstallLeakCallbacks(LeakTracker& tracker, uint32_t module);

void Internal_ResetLeaks();
// One leak; frames are call sites (located as they are). A leak whose first kept frame has no
// source line is dropped and not counted.
void Internal_AddLeak(const char* description, uint32_t size, uint32_t count, const uint32_t* frames,
                      size_t frameCount);
void Internal_ShowLeaks();

// The error handlers the tracker calls from its free path: record only.
void Internal_LeakError(int kind);
// Reports what was recorded (EMemoryOverrun "Memory Overrun leak.", EMultiFree "Multi Free memory
// leak.", texts 155/154), once each; a safe point calls this.
void ReportPendingLeakErrors();
uint32_t PendingLeakErrors(int kind);

// The options file: written at the library's normal shutdown, read back by Internal_ResetLeaks,
// deleted by the end hook. Empty name while none was written.
bool WriteLeakOptionsFile(const TScryerModuleOptions& options, uint32_t module);
const char* LeakOptionsFilePath();
void DeleteLeakOptionsFile();

} // namespace scryer
