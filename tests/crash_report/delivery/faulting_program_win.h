// What a program carrying the library does to fault with a report: its filter that runs after the
// library's (it must end the process: Wine would start a debugger when every filter passes the
// fault on), the library's step among its start and end steps, and a write through a null pointer
// in a frame of its own.
#pragma once

#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <cstdio>

namespace faulting_program {

inline const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
inline scryer::ModuleSteps steps(kSteps, 1);

// Sets the filter to run after the library's, starts the library and opens its options for a
// change (the caller ends it).
inline scryer::TScryerModuleOptions& Start(LPTOP_LEVEL_EXCEPTION_FILTER afterReport)
{
    SetUnhandledExceptionFilter(afterReport);
    steps.Start();
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    return options;
}

// A line for whoever runs the program, then its end.
[[noreturn]] inline void EndWith(const char* line, unsigned code)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
    ExitProcess(code);
}

__attribute__((noinline)) inline int WriteThroughNull(volatile int* where)
{
    *where = 1;
    return *where;
}

} // namespace faulting_program
