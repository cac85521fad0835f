// The freeze thread: it polls the process's main window and, when the window has not answered
// for FreezeLimitSeconds, copies the registers and stack of the thread that owns the window and
// reports it as a frozen program (FreezeReport.h). One thread per module at most.
#pragma once

namespace scryer {

class FreezeCheckControl;

// Starts the thread when freeze detection applies: the module's options have FreezeCheck set,
// and the program's own copy of the library does not watch instead (another module carries one
// and this module's HandlingOptions has MainModuleGoverns).
void StartFreezeCheck();
// Stops it: asks it to end and waits; in a library (unloaded under the loader lock) the wait is
// bounded and the thread is killed only when it does not end in time.
void StopFreezeCheck();
// The running thread's handle (a HANDLE), nullptr when none.
void* FreezeThreadHandle();

// StartFreezeCheck and StopFreezeCheck for the working options.
FreezeCheckControl& FreezeCheckController();

} // namespace scryer
