// The handlers through which exceptions reach the active library:
// - the terminate handler: a C++ exception nothing catches, while the thrower's frames are still
//   on the stack (this module's C++ run time only);
// - the first-chance vectored handler: an OS fault as it happens; it only remembers the fault and
//   takes the raw-stack snapshot, never dispatches;
// - the unhandled-exception filter: any exception nothing handled (a thread name given to a
//   debugger excepted); chained to the filter before it;
// - the run time's abort signal (SIGABRT): the C++ run time ending on a fatal error;
// - the end of a catch block: an exception the program handled.
// The vectored handler, the filter and the abort signal belong to the process: only one module
// installs them. Once an unhandled exception is reported, the library's main thread ends the
// process with exit code 1 and any other thread ends alone with exit code 1 (abort: the process,
// with its exit code 3).
#pragma once

#include <windows.h>

namespace scryer {

// Installs the terminate handler and, when processWide, the vectored handler (in front of those
// installed before, such as the server module's fault bridge) and the filter. Then the wraps
// take exceptions in; the end of a catch reports through ReportHandledCatch (FrameworkHandlers),
// which hands a handled exception to NotifyException.
bool InstallExceptionHandlers(bool processWide);
// Stops the wraps and puts back what InstallExceptionHandlers replaced.
void RemoveExceptionHandlers();

// Whether the first-chance handler takes this code in: the OS fault codes 0xC0000005 to
// 0xC000013A; never a thread name given to a debugger (0x406D1388) or debugger output.
bool IsTakenInFirstChance(DWORD code);
// Whether the unhandled-exception filter reports this code: whatever reaches it (codes of no
// class of their own become EExternalException) but a thread name given to a debugger.
bool IsTakenWhenUnhandled(DWORD code);

// Reports an OS exception nothing will handle (the filter, the end of a module entry point that
// lets one out); false when the library did not take it (inactive, a code it leaves alone, or a
// fault inside its own handling on this thread).
bool ReportUnhandledOsException(EXCEPTION_POINTERS* pointers);

// The handlers themselves, for tests that call them directly.
LONG CALLBACK FirstChanceHandler(EXCEPTION_POINTERS* pointers);
LONG CALLBACK UnhandledFilter(EXCEPTION_POINTERS* pointers);

} // namespace scryer
