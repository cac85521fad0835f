// The crash-report library's start and end in the module that carries it. The module runs them
// as one of its steps (ModuleSteps), marked to end last: from DllMain in a library, before the
// program's own code in a program. The module is linked with the throw and end-of-catch wraps
// (scryerlog_carry in CMake).
//
// Without an options block the library stays inactive: it takes over nothing but the module's
// step sentinels and installs no hook; every hook and export then finds it off.
#pragma once

namespace scryer::ScryerLog {

// The start ("ScryerLog.Init"), run guarded: a failure is reported as an internal error.
void Init();
// The end ("ScryerLog.Done"), for the active and the inactive library.
void Done();

// The module step around them: the leak tracker (a module with an options block that asks for
// it) starts first and reports at the very end; the per-thread blocks and the code-hooking unit
// start before the library and end after it. A failed start leaves the library inactive; the
// module starts all the same. Called by the module carrying the library, in its start and end
// steps.
bool StartStep();
void EndStep();

} // namespace scryer::ScryerLog
