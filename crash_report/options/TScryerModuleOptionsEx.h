// The process-wide working copy of the running module's options: switching it on or off starts
// or stops freeze detection, and it publishes itself to (and reads from) the shared mapping.
#pragma once

#include "crash_report/options/TScryerModuleOptions.h"

namespace scryer {

class FreezeCheckControl;

class TScryerModuleOptionsEx : public TScryerModuleOptions {
public:
    using TScryerModuleOptions::TScryerModuleOptions;

    // Freeze detection to drive; nullptr drives none.
    void SetFreezeCheckControl(FreezeCheckControl* control) { freezeControl_ = control; }

    void SetEnabled(uint8_t value) override;
    void SetFreezeCheck(uint8_t value) override;
    bool PublishShared() override;
    bool FetchShared() override;

private:
    void UpdateFreezeCheck();

    FreezeCheckControl* freezeControl_ = nullptr;
};

} // namespace scryer
