#include "crash_report/HandlingSwitch.h"

#include "crash_report/CurrentScryerLogOptions.h"
#include "crash_report/LibraryState.h"
#include "crash_report/ProcessingState.h"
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
    // The report being processed ends with the action; between reports the module's own options
    // take it for the next one.
    TScryerModuleOptions* working = CurrentProcessing().WorkingOptions;
    (working ? *working : CurrentScryerLogOptions()).SetTerminateAction(action);
    return true;
}

bool TerminateRequested() { return g_terminateRequested; }
void ClearTerminateRequest() { g_terminateRequested = false; }

uint32_t LocateSafecallHandler() { return 0; }

} // namespace scryer
