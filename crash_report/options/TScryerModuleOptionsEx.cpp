/*
 * Keeps freeze detection in step with the options: after the base class stores Enabled or
 * FreezeCheck, UpdateFreezeCheck starts detection only when both are set and stops it otherwise.
 * PublishShared and FetchShared move these options to and from the module's shared mapping.
 */
#include "crash_report/options/TScryerModuleOptionsEx.h"

#include "crash_report/options/FreezeCheckControl.h"
#include "crash_report/options/SharedOptionsData.h"
#include "crash_report/options/SharedOptionsMapping.h"

namespace scryer {

void TScryerModuleOptionsEx::SetEnabled(uint8_t value)
{
    TScryerModuleOptions::SetEnabled(value);
    UpdateFreezeCheck();
}

void TScryerModuleOptionsEx::SetFreezeCheck(uint8_t value)
{
    TScryerModuleOptions::SetFreezeCheck(value);
    UpdateFreezeCheck();
}

void TScryerModuleOptionsEx::UpdateFreezeCheck()
{
    // With no control set, a setter only stores its value, and detection is left as it is.
    if (!freezeControl_)
        return;
    if (Enabled() && FreezeCheck())
        freezeControl_->StartFreezeCheck();
    else
        freezeControl_->StopFreezeCheck();
}

bool TScryerModuleOptionsEx::PublishShared() { return PublishSharedOptions(ModuleHandle(), SharedOptionsData(*this)); }

bool TScryerModuleOptionsEx::FetchShared()
{
    std::string data;
    // The && means the data is read only after a successful fetch, so a failed fetch leaves the
    // options untouched.
    return FetchSharedOptions(ModuleHandle(), data) && ReadSharedOptionsData(data, *this);
}

} // namespace scryer
