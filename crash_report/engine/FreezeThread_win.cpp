#include "crash_report/engine/FreezeThread.h"

#include "crash_report/base/LibraryScope.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ProcessWindows.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/capture/ThreadStackCopy.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/FreezeClock.h"
#include "crash_report/engine/FreezeReport.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace scryer {
namespace {

constexpr DWORD kPollMs = 50;
constexpr int kRestRounds = 6;
constexpr DWORD kLibraryStopWaitMs = 1000;

struct FreezeThread {
    HANDLE thread = nullptr;
    HANDLE stop = nullptr; // set: end the loop
    HANDLE left = nullptr; // set by the thread when it has left the loop
};

std::mutex g_lock; // start and stop
FreezeThread g_freeze;
std::atomic<bool> g_creating{false};
// The window owner's handle while its stack is copied: a freeze thread killed meanwhile may have
// left it suspended.
std::atomic<HANDLE> g_copying{nullptr};

// Waits; true when asked to stop meanwhile.
bool StopAsked(HANDLE stop, DWORD ms) { return WaitForSingleObject(stop, ms) == WAIT_OBJECT_0; }

template <class T> T OptionOr(T (*read)(const TScryerModuleOptions&), T fallback)
{
    T value = fallback;
    Guarded([&] { value = read(CurrentScryerLogOptions()); });
    return value;
}

uint32_t FreezeLimitMs()
{
    const int32_t seconds = OptionOr<int32_t>([](const TScryerModuleOptions& o) { return o.FreezeLimitSeconds(); }, 60);
    return seconds > 0 ? uint32_t(seconds) * 1000 : 0;
}

std::string FrozenText()
{
    std::string text = DefaultTexts[TextIndex(TextId::Frozen)];
    Guarded([&] { text = CurrentScryerLogOptions().Text(TextId::Frozen); });
    return text;
}

PollAnswer Poll(HWND window)
{
    DWORD_PTR result = 0;
    SetLastError(0);
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, kPollMs, &result))
        return PollAnswer::Answered;
    const DWORD error = GetLastError();
    if (error == ERROR_TIMEOUT || (error == 0 && IsWindow(window)))
        return PollAnswer::TimedOut;
    return PollAnswer::Failed;
}

// The owner of the window (in a library it need not be the thread that loaded it) is suspended
// only while its registers and stack are copied; the report is made after it runs again.
void ReportFreeze(HWND window, ThreadStackCopy& copy)
{
    const DWORD owner = GetWindowThreadProcessId(window, nullptr);
    if (!owner || owner == GetCurrentThreadId())
        return;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, owner);
    if (!thread)
        return;
    copy.eip = copy.esp = copy.ebp = 0;
    g_copying.store(thread);
    CopySuspendedThreadStack(thread, owner, copy);
    g_copying.store(nullptr);
    CloseHandle(thread);
    if (!copy.eip || !copy.esp || FreezeCheckPaused())
        return;
    FrozenApplication frozen;
    frozen.threadId = owner;
    frozen.eip = copy.eip;
    frozen.esp = copy.esp;
    frozen.ebp = copy.ebp;
    frozen.stackTop = copy.stackTop;
    frozen.stack = &copy;
    frozen.module = RunningModuleHandle();
    frozen.message = FrozenText();
    Guarded([&] { ReportFrozenApplication(frozen); });
}

void WatchMainWindow(HANDLE stop)
{
    ThreadStackCopy copy;
    PrepareThreadStackCopy(copy);
    FreezeClock clock;
    const DWORD process = GetCurrentProcessId();
    while (!StopAsked(stop, 0)) {
        const auto window = reinterpret_cast<HWND>(FindProcessMainWindow(process));
        if (!window) {
            clock.Reset();
            StopAsked(stop, kPollMs);
            continue;
        }
        const DWORD sent = GetTickCount();
        const PollAnswer answer = Poll(window);
        const uint32_t limit = answer == PollAnswer::TimedOut ? FreezeLimitMs() : 0;
        switch (clock.Observe(answer, sent, GetTickCount(), limit, FreezeCheckPaused())) {
        case FreezeStep::Rest:
            for (int i = 0; i < kRestRounds && !StopAsked(stop, kPollMs); ++i) {
            }
            break;
        case FreezeStep::Report: ReportFreeze(window, copy); break;
        case FreezeStep::PollAgain:
        case FreezeStep::LookAgain: break;
        }
    }
}

DWORD WINAPI FreezeLoop(void* parameter)
{
    LibraryScope inside;
    const auto* freeze = static_cast<const FreezeThread*>(parameter);
    const HANDLE stop = freeze->stop, left = freeze->left;
    Guarded([&] { WatchMainWindow(stop); });
    SetEvent(left);
    return 0;
}

// Not through this module's import slots: thread tracking must not take the freeze thread for
// one of the program's.
template <class T> T Kernel32(const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// The program watches for freezes itself when it carries the library and this module leaves it
// to it.
bool MainModuleWatches()
{
    const uint32_t self = RunningModuleHandle();
    const auto main = uint32_t(uintptr_t(GetModuleHandleA(nullptr)));
    if (main == self || !MainModuleHasData(main))
        return false;
    return OptionOr<HandlingOptionSet>([](const TScryerModuleOptions& o) { return o.HandlingOptions(); }, {})
        .Has(HandlingOption::MainModuleGoverns);
}

void CloseFreeze(FreezeThread& freeze)
{
    for (HANDLE handle : {freeze.thread, freeze.stop, freeze.left})
        if (handle)
            CloseHandle(handle);
    freeze = FreezeThread{};
}

// Only when it did not end in time; an owner it held suspended runs again.
void KillFreezeThread(HANDLE thread)
{
    TerminateThread(thread, 1);
    if (HANDLE owner = g_copying.exchange(nullptr)) {
        ResumeThread(owner);
        CloseHandle(owner);
    }
}

} // namespace

void StartFreezeCheck()
{
    if (MainModuleWatches() || g_creating.exchange(true))
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    const bool wanted = OptionOr<uint8_t>([](const TScryerModuleOptions& o) { return o.FreezeCheck(); }, 0) != 0;
    if (!g_freeze.thread && wanted) {
        g_freeze.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_freeze.left = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        using CreateThreadFn =
            HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
        using ResumeThreadFn = DWORD(WINAPI*)(HANDLE);
        static const auto create = Kernel32<CreateThreadFn>("CreateThread");
        static const auto resume = Kernel32<ResumeThreadFn>("ResumeThread");
        if (g_freeze.stop && g_freeze.left)
            g_freeze.thread = create(nullptr, 0, FreezeLoop, &g_freeze, CREATE_SUSPENDED, nullptr);
        if (g_freeze.thread) {
            SetThreadPriority(g_freeze.thread, THREAD_PRIORITY_NORMAL);
            resume(g_freeze.thread);
        } else {
            CloseFreeze(g_freeze);
        }
    }
    g_creating.store(false);
}

void StopFreezeCheck()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_freeze.thread)
        return;
    SetEvent(g_freeze.stop);
    if (IsLibraryModule(RunningModuleHandle())) {
        // Under the loader lock the thread's own end cannot complete: wait for it to leave the loop.
        if (WaitForSingleObject(g_freeze.left, kLibraryStopWaitMs) == WAIT_OBJECT_0)
            WaitForSingleObject(g_freeze.thread, 100);
        else
            KillFreezeThread(g_freeze.thread);
    } else {
        WaitForSingleObject(g_freeze.thread, INFINITE);
    }
    CloseFreeze(g_freeze);
}

void* FreezeThreadHandle()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_freeze.thread;
}

} // namespace scryer
