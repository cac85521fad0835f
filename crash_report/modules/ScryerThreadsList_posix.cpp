#include "crash_report/modules/ScryerThreadsList.h"

#include <unistd.h>

namespace scryer {

namespace {

// No thread handles here: only the invalid handle counts as ended.
bool HandleHasEnded(uint32_t handle) { return handle == 0; }
uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

} // namespace

TThreadSystem DefaultThreadSystem() { return {HandleHasEnded, CurrentThreadId}; }

} // namespace scryer
