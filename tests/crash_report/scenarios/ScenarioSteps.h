// The start and end of a scenario module that carries the library (its ModuleSteps), from its
// DllMain: the steps start on attach (false fails the load) and end on detach.
#pragma once

#include "crash_report/base/ModuleSteps.h"

#include <windows.h>

namespace scenarios {

inline BOOL RunModuleSteps(scryer::ModuleSteps& steps, DWORD reason)
{
    if (reason == DLL_PROCESS_ATTACH)
        return steps.Start();
    if (reason == DLL_PROCESS_DETACH)
        steps.End();
    return TRUE;
}

} // namespace scenarios
