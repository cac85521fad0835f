// What a program carrying the library does to fault with a report: the library's step among its
// start and end steps, and a write through a null pointer in a frame of its own. The fault is on
// the main thread: after its report the library ends the process with exit code 1.
#pragma once

#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"

namespace faulting_program {

inline const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
inline scryer::ModuleSteps steps(kSteps, 1);

// Starts the library and opens its options for a change (the caller ends it).
inline scryer::TScryerModuleOptions& Start()
{
    steps.Start();
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    return options;
}

__attribute__((noinline)) inline int WriteThroughNull(volatile int* where)
{
    *where = 1;
    return *where;
}

} // namespace faulting_program
