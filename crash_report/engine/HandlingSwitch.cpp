#include "crash_report/engine/HandlingSwitch.h"

#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <atomic>

namespace scryer {
namespace {

std::atomic<bool> g_terminateRequested{false};

} // namespace

bool RequestTerminate(uint8_t action)
{
    if (!RawStackSnapshotsStarted())
        return false;
    SetTerminateRequest(action);
    return true;
}

void SetTerminateRequest(uint8_t action)
{
    g_terminateRequested = true;
    // The report being processed ends with the action; between reports the module's own options
    // take it for the next one.
    TScryerModuleOptions* working = CurrentProcessing().WorkingOptions;
    (working ? *working : CurrentScryerLogOptions()).SetTerminateAction(action);
}

bool TerminateRequested() { return g_terminateRequested; }
void ClearTerminateRequest() { g_terminateRequested = false; }

uint32_t LocateSafecallHandler() { return 0; }

} // namespace scryer
