/*
 * Turns a leak tracker's callbacks into crash reports. Internal_ResetLeaks prepares the shared
 * report state, and Internal_AddLeak resolves each leaked block's stack frames into it.
 * Internal_ShowLeaks first sends any counted overrun and double-free errors, then one EMemoryLeak
 * request for all leaks, then tears everything down again. That state is the CurrentLeakReport
 * singleton, together with flags that record which services the reset started itself, so only
 * those are ended.
 */
#include "crash_report/leaks/LeakCallbacks.h"

#include "crash_report/base/EmergencyMemory.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/HandlingActive.h"
#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/ThreadSlot.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/LocateAddress.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/leaks/LeakDispatch.h"
#include "crash_report/leaks/LeakOptionsFile.h"
#include "crash_report/leaks/LeakStepFailure.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportTextStore.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace scryer {
namespace {

LeakLibraryHooks g_hooks;
// When set, it opens the address and module lookups in place of the live ones.
LeakLookupFactory g_lookups = nullptr;
// Counts per error kind, written by Internal_LeakError and drained by ReportPendingLeakErrors.
std::atomic<uint32_t> g_pending[3];
// Set together with the report's module, and used for error requests, which are sent without the
// report state.
uint32_t g_errorModule = 0;
// A fixed buffer: the name must outlive every object of the library.
char g_optionsFile[1024];
// What the reset made itself (the library's shutdown had ended them), to end again after the report.
bool g_startedSnapshots = false;
bool g_reservedMemory = false;

TScryerModuleOptions* ModuleOptions(LeakReportState& state)
{
    if (!state.modules)
        return nullptr;
    TScryerModuleInfo* record = state.modules->Record(state.module);
    return record ? record->options.get() : nullptr;
}

std::string Text(LeakReportState& state, TextId id)
{
    const TScryerModuleOptions* options = ModuleOptions(state);
    // Falls back to the built-in text when the module has no options record.
    return options ? options->Text(id) : std::string(DefaultTexts[TextIndex(id)]);
}

void OpenLookups(LeakReportState& state)
{
    if (g_lookups) {
        g_lookups(state.memory, state.modules);
        return;
    }
    state.memory = OpenLiveAddressSpace();
    state.modules = OpenLiveModuleRecords();
}

void TakeLeak(LeakReportState& state, const char* description, uint32_t size, uint32_t count, const uint32_t* frames,
              size_t frameCount)
{
    StackScanContext context{*state.memory, *state.modules};
    const uint32_t thread = CurrentThreadNumber();
    // A null description becomes empty, and a longer one is cut to kMaxLeakDescription characters.
    const std::string type = std::string(description ? description : "").substr(0, kMaxLeakDescription);
    TScryerStackList kept;
    // A zero frame ends the stack early.
    for (size_t i = 0; i < frameCount && frames[i]; ++i) {
        auto entry = std::make_unique<StackEntry>();
        LocateAddress(context, frames[i], thread, *entry, i == 0, 1);
        // Frames resolved to a kind outside 2 to 4 are dropped without ending the walk.
        if (entry->kind < 2 || entry->kind > 4)
            continue;
        if (kept.Count() == 0 && entry->kind != 4)
            return; // no source line for where the block was asked for: not a leak of ours to show
        entry->leak = 1;
        entry->leakType = type;
        entry->leakSize = int32_t(size);
        entry->leakCount = int32_t(count);
        kept.Add(std::move(entry));
    }
    if (kept.Count() == 0)
        return;
    // Frames reach the shared stack only once the whole leak is accepted, so a rejected leak
    // leaves nothing behind.
    for (size_t i = 0; i < kept.Count(); ++i)
        state.stack->Add(std::make_unique<StackEntry>(std::move(*kept.Items(i))));
    state.totalBytes += int32_t(size);
    state.totalCount += int32_t(count);
    // The report's address stays the first leak's first frame only while every leak shares it.
    // After one differs it is 0 and stays 0, since accepted leaks always have a nonzero first
    // frame.
    if (!state.anyLeak)
        state.leakAddress = frames[0];
    else if (state.leakAddress != frames[0])
        state.leakAddress = 0;
    state.anyLeak = true;
}

void TearDown(LeakReportState& state)
{
    state.libraryInitialized = false;
    state.stack.reset();
    state.modules.reset();
    state.memory.reset();
    ClearReportTexts();
    // Ends only what the reset started. Snapshots or emergency memory that were already active are
    // left alone.
    if (g_startedSnapshots)
        EndRawStackSnapshots();
    if (g_reservedMemory)
        ReleaseEmergencyMemory();
    g_startedSnapshots = g_reservedMemory = false;
    if (g_hooks.teardown)
        g_hooks.teardown();
}

std::string LeakMessage(LeakReportState& state)
{
    char text[512];
    // snprintf cuts the message to 511 characters when the texts are long.
    std::snprintf(text, sizeof text, "%s: %s=%d - %s=%d", Text(state, TextId::MemoryLeak).c_str(),
                  Text(state, TextId::LeakTotalSize).c_str(), int(state.totalBytes), Text(state, TextId::LeakCount).c_str(),
                  int(state.totalCount));
    return text;
}

} // namespace

LeakReportState& CurrentLeakReport()
{
    static LeakReportState state;
    return state;
}

void SetLeakLibraryHooks(const LeakLibraryHooks& hooks) { g_hooks = hooks; }
void SetLeakLookupFactory(LeakLookupFactory factory) { g_lookups = factory; }

void InstallLeakCallbacks(LeakTracker& tracker, uint32_t module)
{
    CurrentLeakReport().module = module;
    g_errorModule = module;
    LeakCallbacks& callbacks = tracker.Callbacks();
    callbacks.start = Internal_ResetLeaks;
    callbacks.leak = Internal_AddLeak;
    callbacks.end = Internal_ShowLeaks;
    callbacks.overrun = Internal_LeakError;
    callbacks.multiFree = Internal_LeakError;
    callbacks.endHook = DeleteLeakOptionsFile;
}

void Internal_ResetLeaks()
{
    // Nothing is prepared when crash handling is off, and the other callbacks then find no stack
    // and do nothing.
    if (!HandlingActive())
        return;
    LeakReportState& state = CurrentLeakReport();
    state.totalBytes = state.totalCount = 0;
    state.leakAddress = 0;
    state.anyLeak = false;
    state.libraryInitialized = true;
    try {
        state.stack = std::make_unique<TScryerStackList>();
        OpenLookups(state);
        TScryerModuleOptions* options = ModuleOptions(state);
        // The options file is read only when its name is set and the file has content.
        if (options && g_optionsFile[0] && FileContent(g_optionsFile))
            options->ReadFromFile(g_optionsFile, kLibraryVersion);
        if (!RawStackSnapshotsStarted())
            g_startedSnapshots = StartRawStackSnapshots();
        if (!EmergencyMemory())
            g_reservedMemory = ReserveEmergencyMemory();
        if (g_hooks.rebuild)
            g_hooks.rebuild();
    } catch (...) {
        // A failing step is reported by name and swallowed. Steps after it are skipped, and state
        // stays partly prepared.
        ReportLeakStepFailure("Internal_ResetLeaks");
    }
}

void Internal_AddLeak(const char* description, uint32_t size, uint32_t count, const uint32_t* frames, size_t frameCount)
{
    LeakReportState& state = CurrentLeakReport();
    // A leak arriving without a completed reset is ignored.
    if (!HandlingActive() || !state.stack || !state.memory || !state.modules)
        return;
    try {
        TakeLeak(state, description, size, count, frames, frameCount);
    } catch (...) {
        ReportLeakStepFailure("Internal_AddLeak");
    }
}

void Internal_ShowLeaks()
{
    if (!HandlingActive())
        return;
    LeakReportState& state = CurrentLeakReport();
    try {
        ReportPendingLeakErrors();
        // Only a nonzero total with at least one kept frame produces a leak report. Pending errors
        // are sent either way.
        if (state.totalBytes != 0 && state.stack && state.stack->Count() > 0) {
            if (TScryerModuleOptions* options = ModuleOptions(state))
                options->SetReportSections(options->ReportSections().Without(ReportSection::AssemblerAndCpu));
            LeakDispatchRequest request;
            request.className = "EMemoryLeak";
            request.message = LeakMessage(state);
            request.address = state.leakAddress;
            request.stack = state.stack.get();
            request.module = state.module;
            // The processing names its own addresses, on a thread of its own in a program: the
            // modules list must not stay held here while this thread waits for it.
            state.modules.reset();
            state.memory.reset();
            DispatchLeakException(request);
        }
    } catch (...) {
        ReportLeakStepFailure("Internal_ShowLeaks");
    }
    // Runs even after a failure in the report, so each reset is matched by one teardown.
    TearDown(state);
}

void Internal_LeakError(int kind)
{
    // Other kinds are ignored. The count alone matters, so relaxed ordering suffices.
    if (kind == kLeakOverrun || kind == kLeakMultiFree)
        g_pending[kind].fetch_add(1, std::memory_order_relaxed);
}

uint32_t PendingLeakErrors(int kind) { return kind == 1 || kind == 2 ? g_pending[kind].load() : 0; }

void ReportPendingLeakErrors()
{
    static const struct {
        int kind;
        const char* className;
        TextId text;
    } kinds[] = {{kLeakOverrun, "EMemoryOverrun", TextId::OverrunLeak},
                 {kLeakMultiFree, "EMultiFree", TextId::MultiFreeLeak}};
    LeakReportState& state = CurrentLeakReport();
    for (const auto& k : kinds) {
        // exchange(0) reads and clears in one step, so an error counted during dispatch waits for
        // the next call. Any count above zero sends one request.
        if (g_pending[k.kind].exchange(0) == 0)
            continue;
        LeakDispatchRequest request;
        request.className = k.className;
        request.message = Text(state, k.text);
        request.module = g_errorModule;
        DispatchLeakException(request);
    }
}

bool WriteLeakOptionsFile(const TScryerModuleOptions& options, uint32_t module)
{
    std::string bytes;
    // Serialized once. Only the file name changes between attempts.
    options.WriteToStream(bytes);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string path =
            LeakOptionsFileName(TempFolder(), CurrentProcessNumber(), module, UnpredictableNumber());
        // A name that would not fit the fixed buffer ends every attempt at once.
        if (path.size() >= sizeof g_optionsFile)
            return false;
        // Creation fails when the file already exists, so a name collision leads to a fresh random
        // number, up to 8 times.
        if (CreateExclusiveFile(path, bytes)) {
            std::memcpy(g_optionsFile, path.c_str(), path.size() + 1);
            return true;
        }
    }
    return false;
}

const char* LeakOptionsFilePath() { return g_optionsFile; }

void DeleteLeakOptionsFile()
{
    if (g_optionsFile[0])
        std::remove(g_optionsFile);
    // Cleared so that a later reset does not read a file that is gone.
    g_optionsFile[0] = 0;
}

} // namespace scryer
