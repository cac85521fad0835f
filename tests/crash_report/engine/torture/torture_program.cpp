// The torture program: carries the library with its own options block (at the file's end) and
// faults in the way its first argument names, once per process. The launcher counts the reports
// in the log and checks the exit code.
// Usage: crash_torture <case> <log folder> [threads]
//        crash_torture deliver <log folder> <http|ftp|smtp> <port> <network time-out ms, 0: default>
// Options at start: no dialog, no termination, no automatic action, no delivery, no screenshot,
// every report kept, repeats stored as reports of their own (each fault is one report).
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <process.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

std::string g_logFolder;
std::vector<std::string> g_more; // the arguments after the log folder

void Configure(const std::string& folder)
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(0);
    options.SetMailDelivery(0);
    options.SetWebDelivery(0);
    options.SetSendOptions(scryer::SendOptionSet{});
    options.SetLogFolder(folder);
    options.SetWriteLog(1);
    options.SetErrorsToKeep(-1);
    options.SetReportSections(options.ReportSections().Without(scryer::ReportSection::CountRepeats |
                                                                scryer::ReportSection::DropLogOfOtherVersion));
    options.EndChange();
}

void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// --- faults, each in a function of its own so that the report's stack names it

__attribute__((noinline)) int TortureReadAt(volatile int* at) { return *at; }
__attribute__((noinline)) void TortureWriteAt(volatile int* at) { *at = 1; }
__attribute__((noinline)) void TortureCallAt(uintptr_t at) { reinterpret_cast<void (*)()>(at)(); }

__attribute__((noinline)) int TortureDivide(int divisor)
{
    volatile int by = divisor;
    return 100 / by;
}

__attribute__((noinline)) void TortureIllegalInstruction() { asm volatile("ud2"); }

__attribute__((noinline)) void TortureBreakpoint() { asm volatile("int3"); }

volatile bool g_deeper = true;

__attribute__((noinline)) int TortureRecurse(int depth)
{
    volatile char pad[512];
    pad[0] = char(depth);
    return (g_deeper ? TortureRecurse(depth + 1) : 0) + pad[0];
}

__attribute__((noinline)) void TortureThrowRuntimeError(const char* message) { throw std::runtime_error(message); }

__attribute__((noinline)) void TortureThrowFromNoexcept() noexcept { TortureThrowRuntimeError("escaped a noexcept function"); }

__attribute__((noinline)) void TortureFaultInCatch()
{
    try {
        throw std::runtime_error("caught first");
    } catch (...) {
        TortureWriteAt(nullptr);
    }
}

__attribute__((noinline)) void TortureThrowInt() { throw 42; }

struct ThrowsWhenDestroyed {
    ~ThrowsWhenDestroyed() noexcept(false) { throw std::logic_error("thrown while unwinding"); }
};

__attribute__((noinline)) void TortureThrowWithThrowingLocal()
{
    ThrowsWhenDestroyed destroyed;
    throw std::runtime_error("first of two");
}

// The first exception is caught here, so the frames below are unwound, and the destructor's
// exception ends the program in std::terminate.
__attribute__((noinline)) void TortureThrowWhileUnwinding()
{
    try {
        TortureThrowWithThrowingLocal();
    } catch (const std::runtime_error&) {
    }
}


__attribute__((noinline)) void TortureThrowAndCatch()
{
    try {
        TortureThrowRuntimeError("handled by the program");
    } catch (const std::exception&) {
    }
}

// An address of no module: a page taken and given back.
uintptr_t FreedPage()
{
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    VirtualFree(page, 0, MEM_RELEASE);
    return reinterpret_cast<uintptr_t>(page);
}

// --- threads

struct Crowd {
    HANDLE go = nullptr;
    std::atomic<int> ready{0};
};

DWORD WINAPI FaultWhenTold(void* parameter)
{
    auto* crowd = static_cast<Crowd*>(parameter);
    ++crowd->ready;
    WaitForSingleObject(crowd->go, INFINITE);
    TortureWriteAt(nullptr);
    return 0;
}

std::atomic<int> g_ownFilterCalls{0};

LONG WINAPI CountingFilter(EXCEPTION_POINTERS*)
{
    ++g_ownFilterCalls;
    return EXCEPTION_CONTINUE_SEARCH;
}

// Exit codes of threads that all ended; 0xFFFFFFFF for one still running after a minute.
std::vector<DWORD> JoinAll(const std::vector<HANDLE>& threads)
{
    std::vector<DWORD> codes;
    for (HANDLE thread : threads) {
        DWORD code = 0xFFFFFFFF;
        if (WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0)
            GetExitCodeThread(thread, &code);
        codes.push_back(code);
        CloseHandle(thread);
    }
    return codes;
}

// N threads fault at the same moment; each must end alone with exit code 1. Exit code 0 when they
// did, 5 otherwise.
int FaultTogether(int count)
{
    Crowd crowd;
    crowd.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back(CreateThread(nullptr, 64 * 1024, FaultWhenTold, &crowd, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    while (crowd.ready < count)
        Sleep(1);
    Sleep(20);
    SetEvent(crowd.go);
    int ended = 0;
    for (DWORD code : JoinAll(threads))
        ended += code == 1;
    std::printf("threads ended with 1: %d of %d; own filter called %d times\n", ended, count, g_ownFilterCalls.load());
    return ended == count ? 0 : 5;
}

// Runs routine on a thread of its own; the thread's exit code.
DWORD RunInThread(LPTHREAD_START_ROUTINE routine)
{
    HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
    return JoinAll({thread})[0];
}

DWORD RunInBeginThread(unsigned(__stdcall* routine)(void*))
{
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, nullptr, 0, nullptr));
    return JoinAll({thread})[0];
}

DWORD WINAPI WriteNullThread(void*)
{
    TortureWriteAt(nullptr);
    return 0;
}
DWORD WINAPI ThrowIntThread(void*)
{
    TortureThrowInt();
    return 0;
}
DWORD WINAPI ThrowRuntimeErrorThread(void*)
{
    TortureThrowRuntimeError("escaped its thread");
    return 0;
}
unsigned __stdcall ThrowRuntimeErrorBeginThread(void*)
{
    TortureThrowRuntimeError("escaped its thread");
    return 0;
}
DWORD WINAPI ThrowAndCatchThread(void*)
{
    TortureThrowAndCatch();
    return 7;
}

// The process's exit code from what its threads ended with: 0 when the thread ended with `want`.
int ThreadEnded(DWORD code, DWORD want)
{
    std::printf("thread ended with %lu\n", static_cast<unsigned long>(code));
    return code == want ? 0 : 5;
}

// --- subscribers that fail in the middle of the processing

scryer::TScryerLogHandler g_subscriber;

void SubscribeFailing(bool fault)
{
    if (fault)
        g_subscriber.ExceptionNotify = [](const scryer::TScryerExceptionRecord&, bool&) {
            Say("subscriber runs");
            TortureWriteAt(nullptr);
        };
    else
        g_subscriber.ExceptionNotify = [](const scryer::TScryerExceptionRecord&, bool&) {
            Say("subscriber runs");
            throw std::runtime_error("a subscriber failed");
        };
    scryer::RegisterScryerLogHandler(&g_subscriber);
}

// --- little address space left

// Reserves address space until about `leftMb` megabytes remain free, in 1 MB pieces spread over
// the address space.
void UseUpAddressSpace(size_t leftMb)
{
    std::vector<void*> megabytes;
    while (void* taken = VirtualAlloc(nullptr, 1u << 20, MEM_RESERVE, PAGE_NOACCESS))
        megabytes.push_back(taken);
    while (VirtualAlloc(nullptr, 64u << 10, MEM_RESERVE, PAGE_NOACCESS)) {
    }
    const size_t step = leftMb ? std::max<size_t>(1, megabytes.size() / leftMb) : 1;
    size_t freed = 0;
    for (size_t i = 0; i < megabytes.size() && freed < leftMb; i += step, ++freed)
        VirtualFree(megabytes[i], 0, MEM_RELEASE);
    std::printf("address space left: %zu pieces of 1 MB, none larger\n", freed);
    std::fflush(stdout);
}

// --- a DLL carrying the library whose DllMain faults

int LoadFaultingModule()
{
    SetEnvironmentVariableA("TORTURE_DLLMAIN", "fault");
    SetEnvironmentVariableA("TORTURE_LOG", g_logFolder.c_str());
    HMODULE module = LoadLibraryA("crash_torture_module.dll");
    const DWORD error = GetLastError();
    std::printf("module %s, error %lu\n", module ? "loaded" : "not loaded", static_cast<unsigned long>(error));
    return module ? 5 : 0;
}

scryer::TScryerLogHandler g_handledWatch;

int SetHandledAtRunTime()
{
    // Asked for at run time, on the module's own options, with a filter for handled exceptions only
    // that gives their reports a message of its own, and a subscriber that says which event came.
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.SetHandlingOptions(options.HandlingOptions().With(scryer::HandlingOption::ReportHandledExceptions));
    scryer::TScryerExceptionFilter onlyHandled;
    onlyHandled.ExceptionClass = "runtime_error";
    onlyHandled.MessageText = "filtered as handled";
    onlyHandled.KindCondition = 1;
    onlyHandled.DialogChoice = 1;
    options.Filters().Add(onlyHandled);
    options.SetUseFilters(1);
    g_handledWatch.HandledExceptionNotify = [](const scryer::TScryerExceptionRecord&, bool&) { Say("handled event"); };
    g_handledWatch.ExceptionNotify = [](const scryer::TScryerExceptionRecord&, bool&) { Say("exception event"); };
    scryer::RegisterScryerLogHandler(&g_handledWatch);
    return 0;
}

// --- delivery to a loopback peer

// Sends the report to 127.0.0.1 by HTTP, FTP or SMTP, keeping its archive when it cannot be sent,
// each network wait bounded by the time-out given (the options' default for 0); then faults.
int DeliverAndFault()
{
    if (g_more.size() < 3)
        return 2;
    const std::string& how = g_more[0];
    const int port = std::atoi(g_more[1].c_str());
    const uint32_t timeoutMs = uint32_t(std::strtoul(g_more[2].c_str(), nullptr, 10));
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    if (how == "smtp") {
        options.SetMailDelivery(2);
        options.SetSmtpServer("127.0.0.1");
        options.SetSmtpServerPort(uint16_t(port));
        options.SetMailRecipients("operator@example.test");
    } else {
        options.SetWebDelivery(how == "ftp" ? 3 : 1);
        options.SetWebAddress(how == "ftp" ? "ftp://127.0.0.1/reports" : "http://127.0.0.1/upload");
        options.SetWebServerPort(uint32_t(port));
    }
    options.SetHandlingOptions(options.HandlingOptions().With(scryer::HandlingOption::KeepUnsentReports));
    if (timeoutMs)
        options.SetNetworkTimeoutMs(timeoutMs);
    options.EndChange();
    TortureWriteAt(nullptr);
    return 4;
}

// The faults by name; each returns the program's exit code when it lets the program go on. The
// argument is the number that follows the log folder on the command line (1 without one).
struct Fault {
    const char* name;
    int (*run)(int count);
};

const Fault kFaults[] = {
    {"null-read", [](int) { return TortureReadAt(nullptr); }},
    {"null-write", [](int) { return TortureWriteAt(nullptr), 4; }},
    {"null-exec", [](int) { return TortureCallAt(0), 4; }},
    {"wild-read", [](int) { return TortureReadAt(reinterpret_cast<int*>(FreedPage() + 0x10)); }},
    {"wild-write", [](int) { return TortureWriteAt(reinterpret_cast<int*>(FreedPage() + 0x10)), 4; }},
    {"wild-exec", [](int) { return TortureCallAt(FreedPage()), 4; }},
    {"div-zero", [](int) { return TortureDivide(0); }},
    {"illegal-instruction", [](int) { return TortureIllegalInstruction(), 4; }},
    {"breakpoint", [](int) { return TortureBreakpoint(), 4; }},
    {"stack-overflow", [](int) { return TortureRecurse(0); }},
    {"noexcept-terminate", [](int) { return TortureThrowFromNoexcept(), 4; }},
    {"fault-in-catch", [](int) { return TortureFaultInCatch(), 4; }},
    {"throw-int", [](int) { return TortureThrowInt(), 4; }},
    {"throw-int-thread", [](int) { return ThreadEnded(RunInThread(ThrowIntThread), 1); }},
    {"abort", [](int) { return std::abort(), 4; }},
    {"throw-while-unwinding", [](int) { return TortureThrowWhileUnwinding(), 4; }},
    {"subscriber-throws", [](int) { return SubscribeFailing(false), TortureWriteAt(nullptr), 4; }},
    {"subscriber-faults", [](int) { return SubscribeFailing(true), TortureWriteAt(nullptr), 4; }},
    {"thread-fault", [](int) { return ThreadEnded(RunInThread(WriteNullThread), 1); }},
    {"threads", FaultTogether},
    {"threads-own-filter", FaultTogether},
    {"throw-createthread", [](int) { return ThreadEnded(RunInThread(ThrowRuntimeErrorThread), 1); }},
    {"throw-beginthreadex", [](int) { return ThreadEnded(RunInBeginThread(ThrowRuntimeErrorBeginThread), 1); }},
    {"handled-main", [](int) { return SetHandledAtRunTime(), TortureThrowAndCatch(), 0; }},
    {"handled-thread", [](int) { return SetHandledAtRunTime() + ThreadEnded(RunInThread(ThrowAndCatchThread), 7); }},
    {"low-memory", [](int left) { return UseUpAddressSpace(size_t(left)), TortureWriteAt(nullptr), 4; }},
    {"dllmain-fault", [](int) { return LoadFaultingModule(); }},
    {"deliver", [](int) { return DeliverAndFault(); }},
    // The options were set at the start: the program runs on.
    {"options-at-start", [](int) { return 0; }},
};

int Run(const std::string& name, int count)
{
    for (const Fault& fault : kFaults)
        if (name == fault.name)
            return fault.run(count);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string name = argv[1];
    g_logFolder = argv[2];
    g_more.assign(argv + 3, argv + argc);
    const int count = argc > 3 ? std::atoi(argv[3]) : 1;
    if (name == "threads-own-filter")
        SetUnhandledExceptionFilter(CountingFilter);
    g_steps.Start();
    Configure(g_logFolder);
    Say("started");
    const int result = Run(name, count);
    g_steps.End();
    return result;
}
