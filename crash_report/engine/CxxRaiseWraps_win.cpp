// The C++ run time's raise and end-of-catch, wrapped at link time (-Wl,--wrap=__cxa_throw,
// --wrap=__cxa_end_catch; libstdc++ is linked statically, so its own throws come here too).
// While the library is inactive the wraps only hand on: one load and one branch.
#include "crash_report/engine/FrameworkHandlers.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/engine/RuntimeHandlers.h"

#include <cxxabi.h>
#include <unwind.h>

#include <exception>

#include <cstdint>
#include <typeinfo>

extern "C" {
void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));
void __real___cxa_end_catch();
void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));
void __wrap___cxa_end_catch();
void TakeThrowEntry(const scryer::ThrowEntry* entry);
}

// The throw's entry keeps the thrower's callee-saved registers and its stack pointer, which no
// compiled prologue would leave untouched, then jumps on to the real raise with the stack as it
// found it: the real raise returns nowhere, and the unwinder finds the thrower right above it. Its
// frame description lets a walk that starts inside the entry (the catch prediction) reach the
// thrower.
__asm__(R"(
    .text
    .globl ___wrap___cxa_throw
    .def ___wrap___cxa_throw; .scl 2; .type 32; .endef
___wrap___cxa_throw:
    .cfi_startproc
    cmpb $0, _g_scryerRaiseHooksLive
    je 1f
    movl %esp, %eax
    pushl %eax
    .cfi_adjust_cfa_offset 4
    pushl %ebp
    .cfi_adjust_cfa_offset 4
    pushl %edi
    .cfi_adjust_cfa_offset 4
    pushl %esi
    .cfi_adjust_cfa_offset 4
    pushl %ebx
    .cfi_adjust_cfa_offset 4
    pushl %esp
    .cfi_adjust_cfa_offset 4
    call _TakeThrowEntry
    addl $24, %esp
    .cfi_adjust_cfa_offset -24
1:
    jmp ___real___cxa_throw
    .cfi_endproc
)");

extern "C" __attribute__((force_align_arg_pointer, used)) void TakeThrowEntry(const scryer::ThrowEntry* entry)
{
    scryer::TakeThrow(*entry);
}

extern "C" void __wrap___cxa_end_catch()
{
    if (g_scryerRaiseHooksLive)
        scryer::ReportHandledCatch();
    __real___cxa_end_catch();
}

namespace scryer {

void FindRuntimeHandlers()
{
    auto address = [](auto* function) { return reinterpret_cast<void*>(function); };
    RuntimeHandlerAddresses& found = RuntimeHandlersFound();
    found.Throw = address(&__real___cxa_throw);
    found.Rethrow = address(&__cxxabiv1::__cxa_rethrow);
    found.BeginCatch = address(&__cxxabiv1::__cxa_begin_catch);
    found.EndCatch = address(&__real___cxa_end_catch);
    found.RaiseException = address(&_Unwind_RaiseException);
    found.Terminate = address(static_cast<void (*)()>(&std::terminate));
    found.ThrowWrap = address(&__wrap___cxa_throw);
    found.EndCatchWrap = address(&__wrap___cxa_end_catch);
}

} // namespace scryer
