// How the library takes a raised exception in: the raising thread's registers and the exception
// record go into its per-thread block, where the call-stack building and the report find them.
#pragma once

#include "crash_report/engine/NotifyException.h"

#include <windows.h>

#include <cstdint>

namespace scryer {

// The code of a C++ exception as the library records it: flags 1, seven parameters (raise
// address, object, then the raising frame's EBX, ESI, EDI, EBP and ESP).
constexpr DWORD kLanguageExceptionCode = 0x0EEDFADE;
constexpr DWORD kLanguageExceptionParameters = 7;

// For a C++ exception record, fills the thread's CONTEXT (EAX object, EDX address, EBX ESI EDI
// EBP from the arguments, ECX the saved return address, EIP address - 5, ESP the saved stack
// pointer) and EXCEPTION_RECORD, and the stack pointer at raise. Whatever the code, hands the
// values on to the program's ScryerLog_CallGeneralRaise when the program carries the library.
// C++ raises are never notified from here: a throw is taken as caught until the terminate
// handler says otherwise.
void CaptureRaiseContext(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments);

// Copies an OS exception's record and context (flags 0x10003) into the thread's block; the stack
// pointer at raise is the context's ESP; no address counts as processed yet. No allocation: runs
// in the first-chance handler.
void RememberOsException(const EXCEPTION_RECORD& record, const CONTEXT& context);

// The thread's kept copies (zero-filled beyond what the block keeps).
void SavedRaise(EXCEPTION_RECORD& record, CONTEXT& context);
// Clears the thread's kept record and context.
void ClearSavedRaise();

// The raise address of thrown (a C++ object) when the calling thread's kept raise is its throw;
// 0 otherwise.
uint32_t SavedThrowAddress(const void* thrown);

// The C++ exception being handled on the calling thread (inside a catch, or in the terminate
// handler) as the library reports it: the thrown object, or, for a value of no class (throw 42),
// an EExternalException that names its type; the address of its throw when this thread's kept
// raise threw it. Object null when there is none.
NotifiedException CurrentThrownException();

// Called by the throw wrap with the stack pointer at its entry (pointing at the return address
// into the thrower, then the thrown object) and the thrower's callee-saved registers.
struct ThrowEntry {
    uint32_t Ebx, Esi, Edi, Ebp;
    const uint32_t* Esp;
};
void TakeThrow(const ThrowEntry& entry) noexcept;

// The exports other modules that carry the library call (stdcall, by name).
extern "C" void __stdcall ScryerLog_CallGeneralRaise(DWORD code, DWORD flags, DWORD count, DWORD espAtRaise,
                                                     const ULONG_PTR* arguments);
// Takes an OS exception in: makes its EExternal object, copies record and context, on another
// thread than the library's main one notifies it when notify is set, hands it on to the
// program's export (notify off) when the program carries the library. Returns the object, owned
// by the caller (null while the library is inactive).
extern "C" void* __stdcall ScryerLog_CallExceptObject(EXCEPTION_RECORD* record, CONTEXT* context, BOOL notify);

} // namespace scryer
