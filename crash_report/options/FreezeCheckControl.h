// Starts and stops freeze detection for the working options; freeze detection implements it.
#pragma once

namespace scryer {

class FreezeCheckControl {
public:
    virtual ~FreezeCheckControl() = default;
    virtual void StartFreezeCheck() = 0;
    virtual void StopFreezeCheck() = 0;
};

} // namespace scryer
