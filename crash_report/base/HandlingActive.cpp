/*
 * A process-wide atomic flag that any thread may set and read; no thread is ever excluded from
 * handling.
 */
#include "crash_report/base/HandlingActive.h"

#include <atomic>

namespace scryer {
namespace {

std::atomic<bool> g_handlingActive{false};

} // namespace

void SetHandlingActive(bool active) { g_handlingActive = active; }
bool HandlingActive() { return g_handlingActive; }
bool IsThreadExcluded(uint32_t) { return false; }

} // namespace scryer
