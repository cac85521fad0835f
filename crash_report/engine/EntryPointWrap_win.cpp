// A library module's entry point (DllMain), wrapped at link time (-Wl,--wrap=DllMain@12, only in
// the DLLs that carry the library): it runs inside an exception-registration frame of the
// library's own, so that an OS exception the entry point lets out, which the system's loader
// would catch and turn into a failed load, is reported first. It is processed inline (the loader
// lock is held: no worker thread could start); the loader then fails the load as before.
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ExceptionHandlers_win.h"

#include <windows.h>

extern "C" {
BOOL WINAPI __real_DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
BOOL WINAPI __wrap_DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
BOOL __cdecl scryer_entry_run(BOOL(WINAPI* entry)(HINSTANCE, DWORD, LPVOID), HINSTANCE instance, DWORD reason,
                              LPVOID reserved);
}

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION __cdecl scryer_entry_handler(EXCEPTION_RECORD* record, void*,
                                                                                    CONTEXT* context, void*)
{
    if (!(record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))) {
        EXCEPTION_POINTERS pointers{record, context};
        scryer::ReportUnhandledOsException(&pointers);
    }
    return ExceptionContinueSearch;
}

// BOOL scryer_entry_run(entry, instance, reason, reserved): the frame {next, handler} on the
// stack and in fs:[0] for the time of the call.
asm(R"(
    .text
    .globl _scryer_entry_run
    .def _scryer_entry_run; .scl 2; .type 32; .endef
_scryer_entry_run:
    pushl %ebp
    movl %esp, %ebp
    pushl $_scryer_entry_handler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    movl 0(%esp), %edx
    movl %edx, %fs:0
    movl %ebp, %esp
    popl %ebp
    ret
)");

extern "C" BOOL WINAPI __wrap_DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    scryer::ModuleEntryScope entry(reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH);
    return scryer_entry_run(__real_DllMain, instance, reason, reserved);
}
