// The exports through which modules carrying the library tell the main program's copy of it about
// their threads (stdcall; exported by name from the module's .def). Each does nothing while the
// receiving module's tracking is not running.
#pragma once

#include "crash_report/capture/ThreadRecordData.h"
#include "crash_report/modules/ScryerThreadsList.h"

// A thread created in another module: a copy of its record joins this module's list.
extern "C" void __stdcall ScryerLog_CallCreateThread(const scryer::TScryerThreadRecordData* record);
// A thread resumed in another module: the record of that thread becomes a copy of the given one,
// marked as not owning its stack.
extern "C" void __stdcall ScryerLog_CallResumeThread(void* handle, const scryer::TScryerThreadRecordData* record);
// The calling thread ends in another module: its record leaves this module's list.
extern "C" void __stdcall ScryerLog_CallExitThread();
