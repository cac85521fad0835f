/*
 * Handles a raised exception object: it forwards to the main program's exported ExceptionManager
 * when that module carries its own copy, and otherwise filters and dispatches the exception
 * itself. All of this runs under the processing lock, except for re-entry from the thread already
 * dispatching.
 */
#include "crash_report/ExceptionManager.h"

#include "crash_report/ClassIdentity.h"
#include "crash_report/HandlingSwitch.h"
#include "crash_report/LastException.h"
#include "crash_report/ModuleData.h"
#include "crash_report/ModuleHandle.h"
#include "crash_report/ExceptionDispatch.h"
#include "crash_report/ProcessingLock.h"
#include "crash_report/ScryerExports_win.h"
#include "crash_report/ThreadBlock.h"

#include <windows.h>

namespace scryer {
namespace {

// The program's ExceptionManager when the program carries the library (and is not this module).
ExceptionManagerExport MainModuleManager()
{
    // Module handles are carried as 32-bit values throughout.
    const auto main = uint32_t(uintptr_t(GetModuleHandleA(nullptr)));
    // No forwarding when this module is the main program or the main program has no module data.
    if (main == RunningModuleHandle() || !MainModuleHasData(main))
        return nullptr;
    return reinterpret_cast<ExceptionManagerExport>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(uintptr_t(main)), "ExceptionManager")));
}

} // namespace

uint8_t ExceptionManager(const void* exceptionObject, uint32_t address, uint8_t mode, uint32_t moduleHandle)
{
    if (ThreadIsDispatching())
        return kHandled; // inside the processing of this thread's exception: never wait for the lock
    // Serialises exception processing across threads; the re-entry check above keeps a dispatching
    // thread from waiting on itself.
    std::lock_guard<ProcessingLock> hold(ProcessingMainLock());
    if (ExceptionManagerExport forward = MainModuleManager())
        return forward(exceptionObject, reinterpret_cast<const void*>(uintptr_t(address)), mode, RunningModuleHandle());
    if (!HandlingActive() || IsThreadExcluded(GetCurrentThreadId()))
        return kNotHandled;
    // The exception is skipped unless the given object or the last remembered one is reportable.
    if (!IsReportableObject(exceptionObject) && !IsReportableObject(LastExceptionObject()))
        return kNotHandled;
    // An invalid object is replaced by the last remembered exception and its address.
    if (!IsValidObject(exceptionObject)) {
        exceptionObject = LastExceptionObject();
        address = LastExceptionAddress();
    }
    ThreadBlock* block = CurrentThreadBlock();
    // The stack position is recorded only when none is set yet, keeping the earliest one.
    if (block->EspAtRaise == 0)
        block->EspAtRaise = uint32_t(uintptr_t(__builtin_frame_address(0)));
    DispatchArguments arguments;
    arguments.object = exceptionObject;
    arguments.address = address;
    arguments.language = LastRememberedCall().language;
    arguments.module = moduleHandle;
    arguments.mode = mode;
    return DispatchException(arguments);
}

} // namespace scryer
