/*
 * Keeps each processed exception's time and, once the rule falls due, clears the kept times and
 * ends or restarts the program.
 */
#include "crash_report/engine/AutoCrashStage.h"

#include "crash_report/delivery/AutoCrash.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"

namespace scryer {

void RecordExceptionForAutoCrash(const TScryerModuleOptions& options)
{
    RecordedExceptionTimes().Record(options, CurrentProcessing().ExceptionTime);
}

void ApplyAutoCrashRule(const TScryerModuleOptions& options)
{
    // No development environment hosts the modules built here.
    const uint8_t action = RecordedExceptionTimes().DueAction(options, false);
    // Zero means the rule is not due.
    if (action == 0)
        return;
    RecordedExceptionTimes().Clear();
    // Any nonzero action other than 2 terminates the program.
    if (action == 2)
        CurrentProgramEnd().Restart();
    else
        CurrentProgramEnd().Terminate();
}

} // namespace scryer
