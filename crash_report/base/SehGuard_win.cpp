// The guard is an exception-registration frame of its own on the thread's fs:[0] chain. Its
// handler does not unwind: it puts the saved stack and frame pointers and the recovery address
// into the faulting context and lets the thread continue there, which drops everything the step
// had on the stack. The entry and the recovery point are written in assembly so that no compiler
// code runs between registering the frame and calling the step.
#include "crash_report/base/SehGuard.h"

#include "crash_report/base/CurrentTib_win.h"

#include <windows.h>

#include <cstddef>

namespace {

// Frame layout, shared with the assembly below.
struct GuardFrame {
    GuardFrame* next;
    void* handler;
    uintptr_t resumeEsp;
    uintptr_t resumeEbp;
    uintptr_t resumeEip;
    uint32_t faultCode;
    uintptr_t faultAddress;
    uint32_t reserved;
};
static_assert(sizeof(GuardFrame) == 32);

} // namespace

extern "C" int __cdecl scryer_guard_run(void (*step)(void*), void* arg, scryer::GuardFault* fault);

extern "C" __attribute__((used))
EXCEPTION_DISPOSITION __cdecl scryer_guard_handler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context, void*)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    auto* frame = static_cast<GuardFrame*>(establisher);
    frame->faultCode = record->ExceptionCode;
    frame->faultAddress = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    context->Esp = frame->resumeEsp;
    context->Ebp = frame->resumeEbp;
    context->Eip = frame->resumeEip;
    return ExceptionContinueExecution;
}

// int scryer_guard_run(step, arg, fault): 0 when the step returned, 1 after a fault.
asm(R"(
    .text
    .globl _scryer_guard_run
    .def _scryer_guard_run; .scl 2; .type 32; .endef
_scryer_guard_run:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $32, %esp
    movl %fs:0, %eax
    movl %eax, 0(%esp)
    movl $_scryer_guard_handler, 4(%esp)
    movl %esp, 8(%esp)
    movl %ebp, 12(%esp)
    movl $Lscryer_guard_resume, 16(%esp)
    movl $0, 20(%esp)
    movl $0, 24(%esp)
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    xorl %eax, %eax
    jmp Lscryer_guard_leave
Lscryer_guard_resume:
    movl $1, %eax
Lscryer_guard_leave:
    movl 0(%esp), %edx
    movl %edx, %fs:0
    movl 16(%ebp), %ecx
    testl %ecx, %ecx
    jz Lscryer_guard_done
    movl 20(%esp), %edx
    movl %edx, 0(%ecx)
    movl 24(%esp), %edx
    movl %edx, 4(%ecx)
Lscryer_guard_done:
    addl $32, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace scryer {

static_assert(sizeof(GuardFault) == 8 && offsetof(GuardFault, Address) == 4);

GuardResult RunGuarded(void (*step)(void*), void* arg, GuardFault* fault)
{
    return scryer_guard_run(step, arg, fault) == 0 ? GuardResult::Completed : GuardResult::Fault;
}

bool InsideSehGuard()
{
    const auto* tib = CurrentTib();
    const auto low = reinterpret_cast<uintptr_t>(tib->StackLimit);
    const auto high = reinterpret_cast<uintptr_t>(tib->StackBase);
    const auto* frame = reinterpret_cast<const GuardFrame*>(tib->ExceptionList);
    // Frames live on the stack, each above the one before; anything else ends the walk.
    for (int i = 0; i < 256; ++i) {
        const auto at = reinterpret_cast<uintptr_t>(frame);
        if (at < low || at + sizeof(void*) * 2 > high || (at & 3) != 0)
            return false;
        if (frame->handler == reinterpret_cast<void*>(&scryer_guard_handler))
            return true;
        if (reinterpret_cast<uintptr_t>(frame->next) <= at)
            return false;
        frame = frame->next;
    }
    return false;
}

} // namespace scryer
