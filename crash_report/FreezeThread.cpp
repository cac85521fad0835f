/*
 * Gives one static FreezeCheckControl whose start and stop calls forward to the namespace's free
 * StartFreezeCheck and StopFreezeCheck functions.
 */
#include "crash_report/FreezeThread.h"

#include "crash_report/FreezeCheckControl.h"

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
