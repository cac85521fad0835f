/*
 * Supplies the Windows thread system: a handle counts as ended once IsThreadRunning says it is
 * not, and the current id comes from GetCurrentThreadId.
 */
#include "crash_report/modules/ScryerThreadsList.h"

#include "crash_report/base/ProcessChecks.h"

#include <windows.h>

namespace scryer {

namespace {

bool HandleHasEnded(uint32_t handle) { return !IsThreadRunning(handle); }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

} // namespace

TThreadSystem DefaultThreadSystem() { return {HandleHasEnded, CurrentThreadId}; }

} // namespace scryer
