#include "crash_report/engine/FreezeDispatch.h"

#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/ThreadStackCopy.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/FreezeReport.h"
#include "crash_report/engine/ProcessingLock.h"

#include <windows.h>

#include <mutex>

namespace scryer {

void DispatchFrozenApplication(const FrozenApplication& frozen)
{
    std::unique_lock<ProcessingLock> hold(ProcessingMainLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return;
    // The stack as it was copied: the thread runs again and its live stack has moved on.
    TScryerStackList stack;
    if (frozen.stack && frozen.stack->length) {
        std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
        std::unique_ptr<IModuleRecords> modules = OpenLiveModuleRecords();
        StackScanContext scan{*memory, *modules};
        ScanThreadStackCopy(scan, *frozen.stack, stack, true, true); // the frozen thread raises
    }
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    context.Eip = frozen.eip;
    context.Esp = frozen.esp;
    context.Ebp = frozen.ebp;
    const EFrozenApplication exception(frozen.message);
    DispatchArguments arguments;
    arguments.object = &exception;
    arguments.address = frozen.eip;
    arguments.stackList = stack.Count() ? &stack : nullptr;
    arguments.module = frozen.module;
    arguments.outputKind = kOutputConsole; // dialogs in a window program, its output in a console one
    arguments.context = &context;
    arguments.stackPointer = frozen.esp;
    arguments.stackTop = frozen.stackTop;
    arguments.threadId = frozen.threadId;
    DispatchException(arguments);
}

void ConnectFreezeReports() { SetFrozenApplicationReporter(DispatchFrozenApplication); }

} // namespace scryer
