// A test program that carries the library with its own options block (at the file's end). It
// starts the library before its own code, then does what its argument names and says on standard
// output what it saw:
//   throw      a throw and catch here: the program's own copy takes it in
//   terminate  a C++ exception nothing catches: the terminate handler must see it while the
//              thrower's frames are still on the stack; the handler ends the process with 1
//   fault      an access violation nothing handles: the unhandled filter notifies it as an
//              EAccessViolation, then the filter set before the library runs and ends the process
//   forward    loads the test DLL named next: it finds the program carrying the library and
//              hands its throws on to the program's copy
//   handled    with ReportHandledExceptions (set at run time on the module's own options), the end
//              of a catch block notifies the exception as handled: a rethrown one once, where it
//              is finally caught; each new exception again
//   library    a throw made inside the C++ run time (std::vector::at) is taken in too
//   thread     a C++ exception nothing catches on a secondary thread ends that thread with 1;
//              the process lives on
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "holm/server/common/runtime/orvSysErrors.h"
#include "tests/crash_report/engine/startup/slt_probes.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

// The thrower of the terminate case: its frame address, and whether its frame was unwound.
volatile uintptr_t g_throwerFrame = 0;
volatile bool g_throwerUnwound = false;

struct UnwindWitness {
    ~UnwindWitness() { g_throwerUnwound = true; }
};

__attribute__((noinline)) void ThrowNowhere()
{
    UnwindWitness witness;
    g_throwerFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    throw orv::Exception("nobody catches this");
}

const char* ClassOf(const std::exception_ptr& object)
{
    try {
        std::rethrow_exception(object);
    } catch (const orv::EAccessViolation&) {
        return "EAccessViolation";
    } catch (const orv::Exception&) {
        return "Exception";
    } catch (...) {
        return "other";
    }
}

void Report(const scryer::NotifiedException& e)
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    std::printf("notified %s language=%d handled=%d unhandled=%d\n", ClassOf(e.Object), e.Language, e.Handled,
                e.KnownUnhandled);
    if (g_throwerFrame)
        std::printf("thrower %s, %s\n", here < g_throwerFrame ? "below us" : "gone",
                    g_throwerUnwound ? "unwound" : "not unwound");
    std::fflush(stdout);
}

int Forward(const char* dll)
{
    HMODULE module = LoadLibraryA(dll);
    if (!module)
        return 2;
    using State = void(__stdcall*)(SltView*);
    using Throw = void(__stdcall*)(SltThrow*);
    const auto state = reinterpret_cast<State>(reinterpret_cast<void*>(GetProcAddress(module, "SltState")));
    const auto thrower = reinterpret_cast<Throw>(reinterpret_cast<void*>(GetProcAddress(module, "SltThrowAndCatch")));
    SltView before{}, mine{}, theirs{};
    FillView(before);
    SltThrow thrown{};
    thrower(&thrown);
    FillView(mine);
    state(&theirs);
    std::printf("dll active=%d main-has-library=%d\n", theirs.Initialized, theirs.MainModuleHasLibrary);
    std::printf("program took %u, object %s\n", mine.RaisesTakenIn - before.RaisesTakenIn,
                mine.Parameters[1] == thrown.Caught ? "same" : "different");
    // Raises through the module's RaiseException import are handed on too, thread names not.
    using Raise = void(__stdcall*)(uint32_t);
    const auto raise = reinterpret_cast<Raise>(reinterpret_cast<void*>(GetProcAddress(module, "SltRaise")));
    SltView named{}, other{};
    raise(0x406D1388);
    FillView(named);
    raise(0xE0000001);
    FillView(other);
    std::printf("program took thread name %u, other raise %u\n", named.RaisesTakenIn - mine.RaisesTakenIn,
                other.RaisesTakenIn - named.RaisesTakenIn);
    FreeLibrary(module);
    return 0;
}

DWORD WINAPI ThrowOnThread(void*)
{
    ThrowNowhere();
    return 0;
}

int OnThread()
{
    HANDLE thread = CreateThread(nullptr, 0, ThrowOnThread, nullptr, 0, nullptr);
    if (!thread)
        return 2;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    std::printf("thread ended with %lu, process lives\n", code);
    return 0;
}

void PrintTaken()
{
    SltView view{};
    FillView(view);
    std::printf("took %u\n", view.RaisesTakenIn);
}

} // namespace

// The program's own filter, set before the library: it runs after the library's report and
// decides for the library; it handles the fault, so the process ends with the fault's code.
LONG WINAPI FilterBefore(EXCEPTION_POINTERS*)
{
    std::printf("filter before ran\n");
    std::fflush(stdout);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fault")
        SetUnhandledExceptionFilter(FilterBefore);
    g_steps.Start();
    scryer::SetNotifyObserver(Report);
    int result = 0;
    if (mode == "throw") {
        SltThrow thrown{};
        ThrowAndCatch(thrown);
        SltView view{};
        FillView(view);
        std::printf("took %u, object %s\n", view.RaisesTakenIn,
                    view.Parameters[1] == thrown.Caught ? "same" : "different");
    } else if (mode == "terminate") {
        ThrowNowhere();
    } else if (mode == "fault") {
        volatile int* nowhere = nullptr;
        result = *nowhere;
    } else if (mode == "handled") {
        scryer::CurrentScryerLogOptions().SetHandlingOptions(scryer::kDefaultHandlingOptions |
                                                             scryer::HandlingOption::ReportHandledExceptions);
        // A rethrow is reported once, where it is finally caught; a new exception again.
        try {
            try {
                throw orv::Exception("handled here");
            } catch (...) {
                throw;
            }
        } catch (const orv::Exception&) {
        }
        try {
            throw orv::Exception("handled again");
        } catch (const orv::Exception&) {
        }
    } else if (mode == "library") {
        try {
            std::vector<int>().at(1);
        } catch (const std::out_of_range&) {
            PrintTaken();
        }
    } else if (mode == "thread") {
        result = OnThread();
    } else if (mode == "forward" && argc > 2) {
        result = Forward(argv[2]);
    } else {
        result = 3;
    }
    g_steps.End();
    return result;
}
