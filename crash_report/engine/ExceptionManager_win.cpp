/*
 * Takes an exception handed in by another module's hooks or an error-code boundary and either
 * forwards it to the program's own ExceptionManager export or dispatches it here. A thread already
 * dispatching gets kHandled at once; otherwise the processing main lock is held across both the
 * forward and DispatchException. When the given object is not valid, the last remembered exception
 * and its address are used instead.
 */
#include "crash_report/engine/ExceptionManager.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/ProcessingLock.h"
#include "crash_report/engine/ScryerExports_win.h"
#include "crash_report/modules/ModuleData.h"

#include <windows.h>

namespace scryer {
namespace {

// The program's ExceptionManager when the program carries the library (and is not this module).
ExceptionManagerExport MainModuleManager()
{
    const auto main = uint32_t(uintptr_t(GetModuleHandleA(nullptr)));
    // Null when this module is the program itself or the program holds no module data; the
    // exception is then dispatched here.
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
    std::lock_guard<ProcessingLock> hold(ProcessingMainLock());
    // The forward passes this module's handle, not the caller's moduleHandle.
    if (ExceptionManagerExport forward = MainModuleManager())
        return forward(exceptionObject, reinterpret_cast<const void*>(uintptr_t(address)), mode, RunningModuleHandle());
    if (!HandlingActive() || IsThreadExcluded(GetCurrentThreadId()))
        return kNotHandled;
    // Taken when either the given object or the last remembered one is reportable.
    if (!IsReportableObject(exceptionObject) && !IsReportableObject(LastExceptionObject()))
        return kNotHandled;
    if (!IsValidObject(exceptionObject)) {
        exceptionObject = LastExceptionObject();
        address = LastExceptionAddress();
    }
    ThreadBlock* block = CurrentThreadBlock();
    // A stack pointer an earlier raise already recorded is kept; only an unset one takes this
    // frame's address.
    if (block->EspAtRaise == 0)
        block->EspAtRaise = uint32_t(uintptr_t(__builtin_frame_address(0)));
    DispatchArguments arguments;
    arguments.object = exceptionObject;
    arguments.address = address;
    // Whether it is a language exception comes from the last remembered call, not from the caller.
    arguments.language = LastRememberedCall().language;
    arguments.module = moduleHandle;
    arguments.mode = mode;
    return DispatchException(arguments);
}

} // namespace scryer
