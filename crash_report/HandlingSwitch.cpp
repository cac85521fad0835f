#include "crash_report/HandlingSwitch.h"

#include "crash_report/CurrentScryerLogOptions.h"
#include "crash_report/LibraryState.h"
#include "crash_report/RawStackSnapshot.h"
#include "crash_report/TScryerModuleOptions.h"

#include <atomic>

namespace scryer {
namespace {

std::atomic<bool> g_terminateRequested{false};

} // namespace

void SetHandlingActive(bool active) { Library().HandlingActive = active; }
bool HandlingActive() { return Library().HandlingActive; }
bool IsThreadExcluded(uint32_t) { return false; }

bool RequestTerminate(uint8_t action)
{
    if (!RawStackSnapshotsStarted())
        return false;
    g_terminateRequested = true;
    // No exception is being processed while the processing is a placeholder: the module's own
    // options take the action.
    CurrentScryerLogOptions().SetTerminateAction(action);
    return true;
}

bool TerminateRequested() { return g_terminateRequested; }

uint32_t LocateSafecallHandler() { return 0; }

} // namespace scryer
