/*
 * Runs probes inside a test module and reports what the library copy in that module saw. The
 * probes are: a throw that is caught at once, a null read caught as a C++ access-violation object,
 * the same read under the library's guard, and raises and unwinds issued from this module.
 * FillView copies the library state, the calling thread's kept raise record and registers, and its
 * thread block into a flat SltView for the host. The throwing and faulting functions are noinline,
 * so their addresses and their lengths (capped at 4096 bytes) bound the code range the host checks
 * raise and fault addresses against.
 */
#include "tests/crash_report/engine/startup/slt_probes.h"

#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/hooks/SHook.h"
#include "crash_report/ui/WebOutput.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

#include <cstring>

namespace slt {

// Kept out of line so the throw happens in a frame of its own, inside the range recorded in
// Function and Length.
__attribute__((noinline)) void ThrowingFunction(int value) { throw orv::Exception("thrown " + std::to_string(value)); }

// The volatile read cannot be dropped, so passing nullptr always reads address 0 and faults inside
// this function's code.
__attribute__((noinline)) int FaultingFunction(volatile int* at) { return *at + 1; }

} // namespace slt

namespace {

// Truncates to 32 bits to fit the uint32_t view fields; the Eip and Esp register fields used below
// show this is a 32-bit target.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

template <class F> uint32_t FunctionAddress(F* function) { return Address(reinterpret_cast<const void*>(function)); }

} // namespace

void FillView(SltView& view)
{
    scryer::LibraryState& library = scryer::Library();
    // Zeroing first leaves every field not set below at 0, including padding and Notified,
    // LastNotifiedHandled and LastNotifiedLanguage.
    std::memset(&view, 0, sizeof view);
    view.Initialized = library.LibraryInitialized;
    view.MainModuleHasLibrary = library.MainModuleHasLibrary;
    view.HooksLive = g_scryerRaiseHooksLive;
    view.ModuleLoading = scryer::ModuleIsLoading();
    view.RaisesTakenIn = library.RaisesTakenIn;
    view.FaultsTakenIn = library.FaultsTakenIn;
    EXCEPTION_RECORD record;
    CONTEXT context;
    scryer::SavedRaise(record, context);
    view.Code = record.ExceptionCode;
    view.Flags = record.ExceptionFlags;
    view.Address = Address(record.ExceptionAddress);
    view.ParameterCount = record.NumberParameters;
    // Copies seven entries whatever NumberParameters says; the record holds more, but the view
    // keeps only seven.
    for (int i = 0; i < 7; ++i)
        view.Parameters[i] = record.ExceptionInformation[i];
    view.Eip = context.Eip;
    view.Esp = context.Esp;
    view.Eax = context.Eax;
    view.Edx = context.Edx;
    // Dereferenced without a null check, so FillView needs the library to return a block for this
    // thread.
    const scryer::ThreadBlock& block = *scryer::CurrentThreadBlock(false);
    view.FaultCode = block.FaultCode;
    view.FaultAddress = block.FaultAddress;
    // Set only when the stage holds this exact function; any other writer, or none, reads as 0.
    view.WebErrorOutputInstalled = scryer::CurrentProcessingStages().writeWebErrorOutput == &scryer::WriteWebErrorPage;
}

void ThrowAndCatch(SltThrow& result)
{
    result.Function = FunctionAddress(&slt::ThrowingFunction);
    result.Length = scryer::FunctionLength(reinterpret_cast<const void*>(&slt::ThrowingFunction), 4096);
    try {
        slt::ThrowingFunction(7);
    } catch (const orv::Exception& e) {
        // The host compares this address with the second raise parameter and with Eax to tie the
        // kept raise to this throw.
        result.Caught = Address(&e);
    }
}

void FaultAndCatch(SltFault& result)
{
    result.Function = FunctionAddress(&slt::FaultingFunction);
    result.Length = scryer::FunctionLength(reinterpret_cast<const void*>(&slt::FaultingFunction), 4096);
    try {
        slt::FaultingFunction(nullptr);
    } catch (const orv::EAccessViolation& e) {
        result.CaughtAsAccessViolation = 1;
        // Copies at most 159 bytes, so the final byte keeps the value the caller gave it; the host
        // zero-initialises the struct first, which keeps Message terminated.
        std::strncpy(result.Message, e.what(), sizeof result.Message - 1);
    }
}

bool GuardedFault()
{
    return scryer::Guarded([] { slt::FaultingFunction(nullptr); }) == scryer::GuardResult::Fault;
}

int ThrowCatchTimes(int count)
{
    int caught = 0;
    for (int i = 0; i < count; ++i) {
        try {
            slt::ThrowingFunction(i);
        } catch (const orv::Exception&) {
            ++caught;
        }
    }
    return caught;
}

void RaiseThroughImport(uint32_t code)
{
    static const ULONG_PTR arguments[4] = {1, 2, 3, 4};
    // Flags 0 make the raise continuable; the guard takes it so that execution returns here.
    scryer::Guarded([&] { RaiseException(code, 0, 4, arguments); });
}

void UnwindThroughImport()
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    // EXCEPTION_UNWINDING is flag value 2, so the record reads as an access violation already
    // being unwound.
    record.ExceptionFlags = EXCEPTION_UNWINDING;
    record.ExceptionAddress = reinterpret_cast<void*>(&slt::FaultingFunction);
    // Nothing to unwind: the target is the thread's innermost frame.
    void* innermost = scryer::CurrentTib()->ExceptionList;
    // With the innermost registration as the target frame and no target IP, the call walks no
    // handlers and only passes the record through this module's RtlUnwind import.
    RtlUnwind(innermost, nullptr, &record, nullptr);
}
