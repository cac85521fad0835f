#include "crash_report/engine/ScryerLog.h"

#include "crash_report/base/EmergencyMemory.h"
#include "crash_report/base/EndProgram.h"
#include "crash_report/base/HandlingActive.h"
#include "crash_report/base/InternalError.h"
#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/LibraryScope.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/RunGuardedStep.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/DialogThread.h"
#include "crash_report/capture/LibraryUnits.h"
#include "crash_report/capture/PredictCatch.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/capture/ThreadHooks_win.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/DeliveryStage.h"
#include "crash_report/engine/DeveloperReport.h"
#include "crash_report/engine/DialogStageHook.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/ExceptionHandlers_win.h"
#include "crash_report/engine/FreezeDispatch.h"
#include "crash_report/engine/FreezeThread.h"
#include "crash_report/engine/ImportHooks_win.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/engine/ReportLogStage.h"
#include "crash_report/engine/RuntimeHandlers.h"
#include "crash_report/engine/WorkingOptions.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/hooks/SHook.h"
#include "crash_report/leaks/LeakCallbacks.h"
#include "crash_report/leaks/LeakDispatch.h"
#include "crash_report/leaks/LeakStart.h"
#include "crash_report/leaks/SLeaks.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/options/SharedOptionsMapping.h"
#include "crash_report/ui/WebOutput.h"

#include <windows.h>

namespace scryer::ScryerLog {
namespace {

// THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION.
constexpr DWORD kMainThreadAccess = 0x4A;

// The dialogs' link cursor: every system this runs on has the hand.
LPCSTR gLinkCursor = IDC_ARROW;

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(RunningModuleHandle())); }

std::string ThisModulePath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(ThisModule(), path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// The program is another module and carries a library of at least our version.
bool ProgramCarriesLibrary()
{
    const HMODULE program = GetModuleHandleA(nullptr);
    return program != ThisModule() && MainModuleHasData(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(program)));
}

double LocalNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file;
    SystemTimeToFileTime(&now, &file);
    const ULONGLONG ticks = (ULONGLONG(file.dwHighDateTime) << 32) | file.dwLowDateTime;
    // 100 ns ticks since 1601-01-01; the day count starts at 1899-12-30.
    return double(ticks) / 864000000000.0 - 109205.0;
}

// The working copy from the module's own block.
void LoadWorkingOptions()
{
    TScryerModuleInfo record;
    record.handle = RunningModuleHandle();
    record.options = std::make_unique<TScryerModuleOptions>();
    CreateWorkingOptions(LoadModuleData(record, false) ? record.options.get() : nullptr)
        .SetFreezeCheckControl(&FreezeCheckController());
}

void DuplicateMainThread(LibraryState& library)
{
    library.MainThreadId = GetCurrentThreadId();
    HANDLE own = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &own, kMainThreadAccess, FALSE,
                        0))
        library.MainThreadHandle = own;
}

// What the active start made, undone; also after a start that failed half-way.
void EndActive()
{
    LibraryState& library = Library();
    // Freeze detection stops before the main lock: a freeze dispatch must not start after the
    // handshake.
    StopFreezeCheck();
    // A dispatch in progress ends before anything is freed.
    library.MainLock.lock();
    library.MainLock.unlock();
    // The program's handlers may be gone with its statics: none runs from now on (the leak report
    // at the very end included).
    SetDialogThreadShuttingDown(true);
    RemoveExceptionHandlers();
    StopThreadTracking();
    EndRawStackSnapshots();
    // The leak report at the module's very end still hands its exceptions to the processing.
    SetHandlingActive(LeakTrackingActive());
    if (library.MainThreadHandle)
        CloseHandle(library.MainThreadHandle);
    library.MainThreadHandle = nullptr;
    // The leak report reads the options back as the program left them.
    if (LeakTrackingActive() && WorkingOptions())
        WriteLeakOptionsFile(*WorkingOptions(), RunningModuleHandle());
    FreeWorkingOptions();
    CloseSharedOptions();
    if (!LeakTrackingActive())
        ReleaseEmergencyMemory(); // the leak report still runs on it
    library.LibraryInitialized = false;
}

// The leak report runs after Done: it makes the library initialised again for its own dispatch
// and ends it after.
void RebuildForLeakReport()
{
    Library().LibraryInitialized = true;
    SetHandlingActive(true);
}

void TearDownAfterLeakReport()
{
    Library().LibraryInitialized = false;
    SetHandlingActive(false);
}

// A web program's error page goes out through the web-output unit.
void InstallWebErrorOutput()
{
    ProcessingStages stages = CurrentProcessingStages();
    stages.writeWebErrorOutput = WriteWebErrorPage;
    SetProcessingStages(stages);
}

// Only a module with an options block tracks leaks: the inactive library leaves the module's
// memory manager as it found it.
void StartModuleLeakTracking()
{
    const uint32_t module = RunningModuleHandle();
    if (!HasModuleData(module) || !StartLeakTracking(module))
        return;
    LibraryScope inside;
    InstallLeakCallbacks(ModuleLeakTracker(), module);
    SetLeakLibraryHooks({RebuildForLeakReport, TearDownAfterLeakReport});
    SetLeakDispatch(DispatchLeakToProcessing);
}

} // namespace

void Init()
{
    LibraryState& library = Library();
    // 1. The link cursor; the library's own failures go to the internal-failure handling.
    gLinkCursor = IDC_HAND;
    SetCriticalErrorHook(ReportInternalError);
    // 2. Who owns the process-wide handlers. Each module links its own C++ run time, so the
    // run-time hooks are always this module's own.
    library.MainModuleHasLibrary = ProgramCarriesLibrary();
    library.HooksOwnedHere = true;
    // 3.
    library.LibraryInitialized = true;
    SetHandlingActive(true);
    // A restart after a fault starts where the program started, not where it was then.
    RecordStartFolder();
    // 4. This thread's raise data. The snapshot buffer belongs to the raw-stack snapshot.
    ClearSavedRaise();
    // 5. The run time's exception routines, for address lookup.
    FindRuntimeHandlers();
    // 7. The module's steps keep the loading and unloading sentinels (ModuleSteps). Without an
    // options block the library stays inactive.
    if (!HasModuleData(RunningModuleHandle())) {
        library.LibraryInitialized = false;
        SetHandlingActive(false);
        return;
    }
    if (!StartRawStackSnapshots())
        throw orv::Exception("The raw-stack snapshot storage cannot be made.");
    // 8. The module's shared mapping (first byte 0: nothing published yet), the working copy,
    // the start time, the main thread.
    PublishSharedOptions(RunningModuleHandle(), std::string(1, '\0'));
    LoadWorkingOptions();
    // The module's own options object, which the program changes at run time: made now, so the
    // hooks read its HandlingOptions from the start (OwnModuleHandlingOptions).
    CurrentScryerLogOptions();
    // The emergency reserve: address space the processing gets back when the program has used up
    // the rest (DispatchException releases it for the report and takes it again after).
    ReserveEmergencyMemory();
    library.StartTime = LocalNow();
    library.ExceptionCounter = 0;
    library.RaisesTakenIn = 0;
    library.FaultsTakenIn = 0;
    DuplicateMainThread(library);
    // The sorted list of the library's own units, which address naming shows as module only.
    LibraryUnitNames();
    // 9. The processing's stages (report log, the exception dialogs with their pages and the
    // request, sending with its dialog and the trackers'
    // submitter, a web program's error page) and freeze reports through the processing, before
    // freeze detection starts.
    ConnectReportLog();
    ConnectReportDelivery();
    ConnectDeveloperReport();
    InstallDialogStages();
    InstallWebErrorOutput();
    ConnectFreezeReports();
    // 10. The hooks: the terminate handler and the wraps here; the process-wide handlers only
    // where the program does not carry the library itself.
    if (library.HooksOwnedHere) {
        if (!InstallExceptionHandlers(!library.MainModuleHasLibrary))
            throw orv::Exception("The first-chance exception handler cannot be installed.");
        // This module's application class: none in the modules built here carries one.
        // RaiseException, RtlUnwind and WriteFile in this module, and its web entry when it has one.
        InstallImportHooks(ThisModulePath().c_str());
        // 11. Freeze detection, before thread tracking so that its thread is not the program's.
        StartFreezeCheck();
        // This module's CreateThread, _beginthreadex, ResumeThread and ExitThread import slots;
        // what a tracked thread lets escape is processed, and its start procedures' catches are
        // the library's, not the program's, to catch prediction.
        StartThreadTracking(ThisModule());
        ConnectExceptionProcessing();
        RegisterThreadStartHandler(reinterpret_cast<const void*>(&ThreadProcWrapper));
        RegisterThreadStartHandler(reinterpret_cast<const void*>(&ThreadWrapperProc));
    }
    StartScryerEvents();
    // A handler's changes to the options reach the exception being processed.
    SetHandlerRefresh(RefreshOptionsAfterHandler);
    SetDialogThreadShuttingDown(false);
    // 12. In a library: the program may carry the library too (the modules list is not needed
    // to tell).
    library.MainModuleHasLibrary = ProgramCarriesLibrary();
}

void Done()
{
    if (Library().LibraryInitialized) {
        // Overruns and double frees met in the free path, reported while the library is whole.
        ReportPendingLeakErrors();
        EndActive();
    }
}

bool StartStep()
{
    // The per-thread blocks first (their memory is not the C++ heap's): they mark the library's
    // own work, whose allocations the tracker leaves out. Then the tracker, before anything of
    // the library allocates, so that it sees every block of the program.
    StartThreadBlocks();
    StartModuleLeakTracking();
    LibraryScope inside;
    InitHooks();
    try {
        RunGuardedStep(&Init, "ScryerLog.Init");
    } catch (...) {
        // Reported already (or an exception of no known kind): the library stays inactive, the
        // module lives on.
        try {
            Done();
        } catch (...) {
        }
        Library().LibraryInitialized = false;
    }
    return true;
}

void EndStep()
{
    LibraryScope inside;
    try {
        RunGuardedStep(&Done, "ScryerLog.Done");
    } catch (...) {
        // Reported already; the module's end goes on.
    }
    DoneHooks();
    EndThreadBlocks();
    // Last of all: what is still allocated now is leaked.
    FinishLeakTracking();
}

} // namespace scryer::ScryerLog
