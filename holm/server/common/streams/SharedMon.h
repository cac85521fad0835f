// The process-wide monitor through which the framework reports named counters. A monitor that
// does nothing is installed until a host sets its own, so callers may always call it.
#pragma once

#include "holm/server/common/runtime/COM.h"

#include <cstdint>

namespace orv {

// Slots 3..11 after the three of IUnknown; 7 to 10 are reserved for the monitor's other users.
struct ISharedMonitor : IInterface {
    static constexpr TGUID Guid = {0xA2AE44DB, 0xD5DF, 0x4B7B, {0x99, 0x9F, 0xAF, 0xA7, 0xC3, 0x63, 0x04, 0xAA}};

    virtual int32_t ORV_REGISTER RegisterCounter(const char* name) = 0;      // 3: a handle for the name
    virtual void ORV_REGISTER SetCounter(int32_t handle, int32_t value) = 0; // 4
    virtual void ORV_REGISTER IncCounter(int32_t handle) = 0;                // 5
    virtual void ORV_REGISTER DecCounter(int32_t handle) = 0;                // 6
    virtual void ORV_REGISTER Reserved7() = 0;
    virtual void ORV_REGISTER Reserved8() = 0;
    virtual void ORV_REGISTER Reserved9() = 0;
    virtual void ORV_REGISTER Reserved10() = 0;
    virtual void ORV_REGISTER GetExtension(IInterface** out) = 0; // 11
};

// Registers nothing (handle -1), counts nothing, hands out no extension.
class TVoidSharedMon : public TInterfacedObject<ISharedMonitor> {
public:
    int32_t ORV_REGISTER RegisterCounter(const char* name) override;
    void ORV_REGISTER SetCounter(int32_t handle, int32_t value) override;
    void ORV_REGISTER IncCounter(int32_t handle) override;
    void ORV_REGISTER DecCounter(int32_t handle) override;
    void ORV_REGISTER Reserved7() override;
    void ORV_REGISTER Reserved8() override;
    void ORV_REGISTER Reserved9() override;
    void ORV_REGISTER Reserved10() override;
    void ORV_REGISTER GetExtension(IInterface** out) override;
};

// The installed monitor (never null before process end). Not reference-taken for the caller:
// valid until the next SetSharedMon.
ISharedMonitor* GetSharedMon();

// Installs monitor (taking a reference) and releases the previous one; null reinstalls a void
// monitor. The global is read without a lock, so call this at start-up only, before other
// threads report counters.
void SetSharedMon(ISharedMonitor* monitor);

} // namespace orv
