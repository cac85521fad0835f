/*
 * Gives the options one function-local controller whose start and stop calls go straight to
 * StartFreezeCheck and StopFreezeCheck.
 */
#include "crash_report/engine/FreezeThread.h"

#include "crash_report/options/FreezeCheckControl.h"

namespace scryer {

FreezeCheckControl& FreezeCheckController()
{
    struct Control : FreezeCheckControl {
        void StartFreezeCheck() override { scryer::StartFreezeCheck(); }
        void StopFreezeCheck() override { scryer::StopFreezeCheck(); }
    };
    static Control control;
    return control;
}

} // namespace scryer
