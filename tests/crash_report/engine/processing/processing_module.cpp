// The active test module of the exception processing: it carries the library and an options block
// (TerminateAction 0, AutoCrashAction 0, DialogStyle 0), starts the library from its DllMain
// through the module's step list, and counts every report the processing saves through the log
// stage it installs. Its catch blocks hand exceptions to NotifyException themselves; what escapes
// a thread reaches the library's own thread tracking and unhandled-exception filter, which end the
// thread after the report.
#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/DialogThread.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/ExceptionHandlers_win.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <mutex>

namespace {

HMODULE g_self = nullptr;

// What the log stage saw.
std::atomic<int> g_logs{0};
std::atomic<int> g_inLog{0};
std::atomic<int> g_overlaps{0};
std::atomic<uint32_t> g_lastProcessingThread{0};
std::atomic<int> g_lastReportLength{0};
std::mutex g_raisersLock;
std::set<uint32_t> g_raisers;
std::atomic<int> g_nestedResult{-1};
std::atomic<bool> g_nestInLog{false};
std::atomic<int> g_logDelayMs{0};
std::atomic<int> g_failInLog{0}; // 1 throws, 2 faults
std::atomic<bool> g_postInLog{false};
std::atomic<uint32_t> g_postedThread{0};
// A thread that counts while it runs, and what the log stage saw of it.
std::atomic<int> g_ticks{0};
std::atomic<bool> g_tickerStop{false};
std::atomic<int> g_ticksMovedInLog{-1};
std::string g_lastReport; // under g_raisersLock
// Set by a test: the log stage posts a quit request (and another message) to this thread as if a
// dialog were up.
std::atomic<uint32_t> g_postQuitTo{0};
// Set by a test: the log stage tells it has begun and waits for its release.
HANDLE g_logBegun = nullptr;
HANDLE g_logRelease = nullptr;

// The dialog, steps-to-reproduce and web output stages.
std::atomic<int> g_dialogShows{0};
std::atomic<int> g_dialogDoneAt{0}; // the show after which the dialog is done; 0 never
std::atomic<int> g_stepsAsked{0};
std::atomic<int> g_pages{0};
std::string g_lastPage;

void ShowDialog(const scryer::TScryerModuleOptions&)
{
    if (++g_dialogShows == g_dialogDoneAt)
        scryer::CurrentProcessing().CurrentDialogStyle = 0;
}

void AskSteps(const scryer::TScryerModuleOptions&) { ++g_stepsAsked; }

bool WritePage(const std::string& page)
{
    ++g_pages;
    g_lastPage = page;
    return true;
}

// Results of the exception raised while the module loads.
int g_loadResult = -1;
uint32_t g_loadThread = 0;

struct Ends : scryer::IProgramEnd {
    std::atomic<int> terminates{0}, restarts{0};
    void Terminate() override { ++terminates; }
    void Restart() override { ++restarts; }
} g_ends;

__attribute__((noinline)) uint32_t CodeAddress() { return uint32_t(uintptr_t(__builtin_return_address(0))); }

void SaveReport(const scryer::TScryerModuleOptions&, const std::string& report)
{
    if (g_inLog.fetch_add(1) > 0)
        ++g_overlaps;
    ++g_logs;
    g_lastProcessingThread = GetCurrentThreadId();
    g_lastReportLength = int(report.size());
    {
        std::lock_guard<std::mutex> hold(g_raisersLock);
        g_raisers.insert(scryer::CurrentEventRecord().threadId);
        g_lastReport = report;
    }
    if (uint32_t thread = g_postQuitTo.exchange(0)) {
        scryer::CurrentProcessing().DialogPainted = true;
        PostThreadMessageA(thread, WM_USER + 5, 0, 0);
        PostThreadMessageA(thread, WM_QUIT, 7, 0);
        Sleep(200); // the waiting thread pumps meanwhile
        scryer::CurrentProcessing().DialogPainted = false;
    }
    if (HANDLE begun = g_logBegun) {
        g_logBegun = nullptr;
        SetEvent(begun);
        WaitForSingleObject(g_logRelease, 10000);
    }
    if (g_nestInLog) {
        // An exception inside the processing, on the processing's own thread.
        static const orv::EConvertError nested("raised inside the processing");
        scryer::DispatchArguments arguments;
        arguments.object = &nested;
        arguments.address = CodeAddress();
        g_nestedResult = scryer::DispatchException(arguments);
    }
    if (g_postInLog.exchange(false))
        scryer::RunInDialogThread([] { g_postedThread = GetCurrentThreadId(); });
    if (g_ticksMovedInLog == -2) {
        const int before = g_ticks;
        Sleep(100);
        g_ticksMovedInLog = g_ticks - before;
    }
    if (int delay = g_logDelayMs.load())
        Sleep(DWORD(delay));
    --g_inLog;
    switch (g_failInLog.exchange(0)) {
    case 1: throw orv::EConvertError("the log stage failed");
    case 2: *static_cast<volatile int*>(nullptr) = 1; break;
    default: break;
    }
}

bool StartLibrary()
{
    scryer::StartThreadBlocks();
    scryer::SetHandlingActive(true);
    if (!scryer::StartRawStackSnapshots())
        return false;
    scryer::StartThreadTracking(g_self);
    scryer::ConnectExceptionProcessing();
    scryer::ProcessingStages stages;
    stages.saveReportToLog = SaveReport;
    stages.showExceptionDialog = ShowDialog;
    stages.askStepsToReproduce = AskSteps;
    stages.writeWebErrorOutput = WritePage;
    scryer::SetProcessingStages(stages);
    scryer::SetProgramEnd(&g_ends);
    // The module carries its options block: the library is active here and takes in what nothing
    // handled, as its start makes it.
    scryer::Library().LibraryInitialized = true;
    return scryer::InstallExceptionHandlers(true);
}

void EndLibrary()
{
    scryer::RemoveExceptionHandlers();
    scryer::Library().LibraryInitialized = false;
    scryer::SetProgramEnd(nullptr);
    scryer::StopThreadTracking();
    scryer::EndRawStackSnapshots();
    scryer::SetHandlingActive(false);
}

// A module step that raises and reports while the module loads (when the test asks for it).
bool RaiseWhileLoading()
{
    char flag[8] = {};
    if (GetEnvironmentVariableA("PROCESSING_RAISE_AT_LOAD", flag, sizeof flag) == 0)
        return true;
    try {
        throw orv::EConvertError("raised while the module loads");
    } catch (const orv::EConvertError& exception) {
        scryer::DispatchArguments arguments;
        arguments.object = &exception;
        arguments.address = CodeAddress();
        arguments.language = true;
        arguments.module = uint32_t(uintptr_t(g_self));
        g_loadResult = scryer::DispatchException(arguments);
        g_loadThread = GetCurrentThreadId();
    }
    return true;
}

const scryer::ModuleStep kSteps[] = {
    {StartLibrary, EndLibrary, true},
    {RaiseWhileLoading, nullptr, false},
};
scryer::ModuleSteps g_steps(kSteps, 2);

void ResetCounters()
{
    g_logs = 0;
    g_overlaps = 0;
    g_nestedResult = -1;
    g_nestInLog = false;
    g_logDelayMs = 0;
    g_failInLog = 0;
    g_ticksMovedInLog = -1;
    g_dialogShows = 0;
    g_dialogDoneAt = 0;
    g_stepsAsked = 0;
    g_pages = 0;
    g_lastPage.clear();
    g_ends.terminates = 0;
    g_ends.restarts = 0;
    std::lock_guard<std::mutex> hold(g_raisersLock);
    g_raisers.clear();
}

scryer::TScryerExceptionFilter Filter(const char* cls, uint8_t handling, uint8_t action = 0, uint8_t kind = 0)
{
    scryer::TScryerExceptionFilter filter;
    filter.ExceptionClass = cls;
    filter.HandlingChoice = handling;
    filter.Action = action;
    filter.KindCondition = kind;
    return filter;
}

// The module's options back to the block's test values.
void ResetOptions()
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.SetEnabled(1);
    options.SetUseFilters(1);
    options.SetHandlingOptions(scryer::kDefaultHandlingOptions);
    options.SetTerminateAction(0);
    options.Filters().Clear();
    scryer::ClearTerminateRequest();
}

void ReportFromThread(const void* object) { scryer::NotifyException(object, CodeAddress(), true, false, true); }

DWORD WINAPI RaiseTogether(void* start)
{
    WaitForSingleObject(static_cast<HANDLE>(start), INFINITE);
    try {
        throw orv::EConvertError("one of several at once");
    } catch (const orv::EConvertError& exception) {
        ReportFromThread(&exception);
    }
    return 0;
}

DWORD WINAPI ThrowOut(void*) { throw orv::EConvertError("escapes its thread"); }

// Reports its exception itself, then lets it escape.
DWORD WINAPI ReportThenThrowOut(void*)
{
    try {
        throw orv::EConvertError("reported, then escapes its thread");
    } catch (const orv::EConvertError& exception) {
        ReportFromThread(&exception);
        throw;
    }
}

DWORD WINAPI Fault(void*)
{
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}

int RunThread(LPTHREAD_START_ROUTINE routine, DWORD* exitCode)
{
    HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
    if (!thread)
        return 0;
    const DWORD waited = WaitForSingleObject(thread, 30000);
    GetExitCodeThread(thread, exitCode);
    CloseHandle(thread);
    return waited == WAIT_OBJECT_0 ? 1 : 0;
}

} // namespace

struct OutputOutcome {
    int result;
    int logs;
    int shows;
    int reshown;
    int stepsAsked;
    int pages;
    char page[1024];
    char console[64];
};

struct CaseOutcome {
    int result;
    int logs;
    int terminates;
    int restarts;
    int nestedResult;
};

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        DisableThreadLibraryCalls(instance);
        return g_steps.Start() ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH)
        g_steps.End();
    return TRUE;
}

// One row of the result table: the case's exception dispatched on the calling thread.
int ProcessingCase(int which, CaseOutcome* out)
{
    ResetOptions();
    ResetCounters();
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    static const orv::EConvertError plain("conversion failed");
    static const scryer::EAbort abort("silent");
    static const orv::EConvertError safecall("[SafeCall Exception]: converted at a boundary");
    scryer::DispatchArguments arguments;
    arguments.object = &plain;
    arguments.address = CodeAddress();
    arguments.language = true;
    arguments.module = uint32_t(uintptr_t(g_self));
    switch (which) {
    case 0: break;
    case 1: arguments.object = &abort; break;
    case 2: options.SetEnabled(0); break;
    case 3: options.Filters().Add(Filter("EConvertError", 0)); break;
    case 4: options.Filters().Add(Filter("EConvertError", 1)); break;
    case 5: options.Filters().Add(Filter("Exception", 2)); break;
    case 6:
        options.Filters().Add(Filter("EConvertError", 0));
        options.SetUseFilters(0);
        break;
    case 7:
        options.Filters().Add(Filter("EConvertError", 0));
        arguments.mode = scryer::kModeEntryPoint;
        break;
    case 8: options.Filters().Add(Filter("EConvertError", 2, 1)); break;
    case 9: options.Filters().Add(Filter("EConvertError", 2, 2)); break;
    case 10:
        options.SetHandlingOptions(scryer::kDefaultHandlingOptions | scryer::HandlingOption::ProgramHandlesToo);
        break;
    case 11: g_nestInLog = true; break;
    case 12: // the module does not ask to handle what boundaries convert
        arguments.object = &safecall;
        options.SetHandlingOptions(scryer::kDefaultHandlingOptions.Without(scryer::HandlingOption::HandleSafecall));
        break;
    case 13: options.Filters().Add(Filter("EConvertError", 0, 0, 1)); break; // handled ones only
    case 14:
        options.Filters().Add(Filter("EConvertError", 1, 0, 1));
        arguments.handled = true;
        break;
    case 15: // a terminate asked for by the program ends the program after the report
        scryer::RequestTerminate(1);
        break;
    case 16: arguments.object = &safecall; break; // 0x40: the library handles those too
    case 17: g_failInLog = 1; break;
    case 19: g_postInLog = true; break;
    case 18: g_failInLog = 2; break;
    default: return 0;
    }
    out->result = scryer::DispatchException(arguments);
    out->logs = g_logs;
    out->terminates = g_ends.terminates;
    out->restarts = g_ends.restarts;
    out->nestedResult = g_nestedResult;
    ResetOptions();
    return 1;
}

// `count` threads raise at the same moment; each report is saved once, one after another.
int ProcessingConcurrent(int count, int* logs, int* raisers, int* overlaps)
{
    ResetOptions();
    ResetCounters();
    g_logDelayMs = 30;
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[16];
    count = count > 16 ? 16 : count;
    for (int i = 0; i < count; ++i)
        threads[i] = CreateThread(nullptr, 0, RaiseTogether, start, 0, nullptr);
    Sleep(50);
    SetEvent(start);
    const DWORD waited = WaitForMultipleObjects(DWORD(count), threads, TRUE, 60000);
    for (int i = 0; i < count; ++i)
        CloseHandle(threads[i]);
    CloseHandle(start);
    *logs = g_logs;
    *overlaps = g_overlaps;
    std::lock_guard<std::mutex> hold(g_raisersLock);
    *raisers = int(g_raisers.size());
    return waited == WAIT_FAILED || waited == WAIT_TIMEOUT ? 0 : 1;
}

// A C++ exception escapes a secondary thread: the thread tracker's catch reports it.
int ProcessingThreadThrows(int* logs, unsigned* exitCode)
{
    ResetOptions();
    ResetCounters();
    DWORD code = 0;
    const int ended = RunThread(ThrowOut, &code);
    *logs = g_logs;
    *exitCode = code;
    return ended;
}

int ProcessingThreadReportsThenThrows(int* logs, unsigned* exitCode)
{
    ResetOptions();
    ResetCounters();
    DWORD code = 0;
    const int ended = RunThread(ReportThenThrowOut, &code);
    *logs = g_logs;
    *exitCode = code;
    return ended;
}

// An access violation in a secondary thread reaches the library's unhandled-exception filter.
int ProcessingThreadFaults(int* logs, unsigned* exitCode)
{
    ResetOptions();
    ResetCounters();
    DWORD code = 0;
    const int ended = RunThread(Fault, &code);
    *logs = g_logs;
    *exitCode = code;
    return ended;
}

// Raises and reports on the calling thread now (another module's DllMain calls it, with the
// loader lock held).
int ProcessingRaiseNow()
{
    ResetOptions();
    ResetCounters();
    try {
        throw orv::EConvertError("raised under the loader lock");
    } catch (const orv::EConvertError& exception) {
        scryer::DispatchArguments arguments;
        arguments.object = &exception;
        arguments.address = CodeAddress();
        arguments.language = true;
        return scryer::DispatchException(arguments);
    }
}

// Whether the message posted during the wait was handled, and the quit code found in the queue
// afterwards (-1 none).
void TakeQueue(int* consumed, int* quitCode)
{
    // A quit request comes out of any filtered look, so the queue is emptied whole.
    *consumed = 1;
    *quitCode = -1;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_USER + 5)
            *consumed = 0;
        if (message.message == WM_QUIT)
            *quitCode = int(message.wParam);
    }
}

// A quit request that arrives while the main thread waits for a report (a dialog painted) is not
// lost: it is in the queue again afterwards.
int ProcessingQuitDuringReport(int* consumed, int* quitCode)
{
    ResetOptions();
    ResetCounters();
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
    if (GetCurrentThreadId() != scryer::MainThreadId())
        return 0;
    g_postQuitTo = GetCurrentThreadId();
    static const orv::EConvertError plain("while a dialog is up");
    scryer::DispatchArguments arguments;
    arguments.object = &plain;
    arguments.address = CodeAddress();
    const int result = scryer::DispatchException(arguments);
    TakeQueue(consumed, quitCode);
    return result == scryer::kHandled && g_logs == 1 ? 1 : 0;
}

DWORD WINAPI RaiseAndWait(void*)
{
    static const orv::EConvertError first("the first of two");
    scryer::DispatchArguments arguments;
    arguments.object = &first;
    arguments.address = CodeAddress();
    scryer::DispatchException(arguments);
    return 0;
}

struct Posting {
    DWORD target;
    HANDLE release;
};

DWORD WINAPI PostThenRelease(void* p)
{
    auto* posting = static_cast<Posting*>(p);
    Sleep(200);
    PostThreadMessageA(posting->target, WM_USER + 5, 0, 0);
    PostThreadMessageA(posting->target, WM_QUIT, 11, 0);
    Sleep(300);
    SetEvent(posting->release);
    return 0;
}

// A window thread's exception while another thread's report is processed: the window thread waits
// for the main lock handling its messages, and its quit request survives the wait.
int ProcessingWindowThreadWaitsForTheLock(int* consumed, int* quitCode, int* logs)
{
    ResetOptions();
    ResetCounters();
    IsGUIThread(TRUE);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    HANDLE begun = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_logRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_logBegun = begun;
    HANDLE first = CreateThread(nullptr, 0, RaiseAndWait, nullptr, 0, nullptr);
    const bool started = WaitForSingleObject(begun, 10000) == WAIT_OBJECT_0;
    Posting posting{GetCurrentThreadId(), g_logRelease};
    HANDLE poster = CreateThread(nullptr, 0, PostThenRelease, &posting, 0, nullptr);
    static const orv::EConvertError second("the second, on a window thread");
    scryer::DispatchArguments arguments;
    arguments.object = &second;
    arguments.address = CodeAddress();
    const int result = scryer::DispatchException(arguments);
    TakeQueue(consumed, quitCode);
    WaitForSingleObject(first, 10000);
    WaitForSingleObject(poster, 10000);
    CloseHandle(first);
    CloseHandle(poster);
    CloseHandle(begun);
    CloseHandle(g_logRelease);
    g_logRelease = nullptr;
    *logs = g_logs;
    return started && result == scryer::kHandled ? 1 : 0;
}

DWORD WINAPI Tick(void*)
{
    while (!g_tickerStop) {
        ++g_ticks;
        Sleep(1);
    }
    return 0;
}

// With SuspendSystemThreads the program's other threads stand still while the report is processed
// and run on afterwards.
int ProcessingHoldsThreads(int* movedDuringReport, int* movedAfter)
{
    ResetOptions();
    ResetCounters();
    g_tickerStop = false;
    HANDLE ticker = CreateThread(nullptr, 0, Tick, nullptr, 0, nullptr);
    Sleep(50);
    scryer::CurrentScryerLogOptions().SetHandlingOptions(scryer::kDefaultHandlingOptions |
                                                         scryer::HandlingOption::SuspendSystemThreads);
    g_ticksMovedInLog = -2;
    static const orv::EConvertError plain("threads held");
    scryer::DispatchArguments arguments;
    arguments.object = &plain;
    arguments.address = CodeAddress();
    const int result = scryer::DispatchException(arguments);
    const int before = g_ticks;
    Sleep(100);
    *movedAfter = g_ticks - before;
    *movedDuringReport = g_ticksMovedInLog;
    g_tickerStop = true;
    WaitForSingleObject(ticker, 5000);
    CloseHandle(ticker);
    ResetOptions();
    return result == scryer::kHandled && g_logs == 1 ? 1 : 0;
}

int ProcessingLastReport(char* out, int size)
{
    std::lock_guard<std::mutex> hold(g_raisersLock);
    std::snprintf(out, size_t(size), "%s", g_lastReport.c_str());
    return int(g_lastReport.size());
}

// Where a report is shown: dialogs (with a re-show loop), the console, a web page.
int ProcessingOutputCase(int which, OutputOutcome* out)
{
    ResetOptions();
    ResetCounters();
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    static const orv::EConvertError plain("shown somewhere");
    static const orv::EConvertError markup("Bad name <script>alert(1)</script> & co");
    scryer::DispatchArguments arguments;
    arguments.object = &plain;
    arguments.address = CodeAddress();
    arguments.outputKind = 3; // neither console nor web: dialogs
    auto filter = Filter("EConvertError", 2);
    bool captureConsole = false;
    switch (which) {
    case 0: // the detailed dialog, done after its second show
        filter.DialogChoice = 4;
        g_dialogDoneAt = 2;
        break;
    case 1: // a dialog that always asks to be shown again
        filter.DialogChoice = 2;
        break;
    case 2: // a console program writes the report to its output
        filter.DialogChoice = 2;
        arguments.outputKind = scryer::kOutputConsole;
        captureConsole = true;
        break;
    case 3: // a web program without a dialog shows the message as a page
        arguments.object = &markup;
        arguments.outputKind = scryer::kOutputWeb;
        break;
    default: return 0;
    }
    options.Filters().Add(filter);
    std::string console;
    if (captureConsole) {
        char folder[MAX_PATH], file[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "pro", 0, file);
        std::fflush(stdout);
        const int saved = _dup(1);
        const int target = _open(file, _O_WRONLY | _O_TRUNC | _O_BINARY);
        _dup2(target, 1);
        out->result = scryer::DispatchException(arguments);
        std::fflush(stdout);
        _dup2(saved, 1);
        _close(saved);
        _close(target);
        if (FILE* read = std::fopen(file, "rb")) {
            char head[64] = {};
            std::fread(head, 1, sizeof head - 1, read);
            std::fclose(read);
            console = head;
        }
        DeleteFileA(file);
    } else {
        out->result = scryer::DispatchException(arguments);
    }
    out->logs = g_logs;
    out->shows = g_dialogShows;
    out->reshown = scryer::CurrentProcessing().DialogReshown ? 1 : 0;
    out->stepsAsked = g_stepsAsked;
    out->pages = g_pages;
    std::snprintf(out->page, sizeof out->page, "%s", g_lastPage.c_str());
    std::snprintf(out->console, sizeof out->console, "%s", console.c_str());
    ResetOptions();
    return 1;
}

int ProcessingLogs() { return g_logs; }
unsigned ProcessingPostedThread() { return g_postedThread; }
unsigned ProcessingLastThread() { return g_lastProcessingThread; }
int ProcessingLastReportLength() { return g_lastReportLength; }
int ProcessingLoadResult(unsigned* thread)
{
    *thread = g_loadThread;
    return g_loadResult;
}

} // extern "C"
