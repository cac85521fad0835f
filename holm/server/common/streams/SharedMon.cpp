/*
 * Implements the monitor that does nothing and the process-wide slot holding the installed
 * monitor's one reference. The slot is a function-local static created on first use with a void
 * monitor, so GetSharedMon has a monitor to return before any host installs one. SetSharedMon
 * takes a reference on the new monitor before it releases the old one.
 */
#include "holm/server/common/streams/SharedMon.h"

namespace orv {

// The void monitor hands out -1 for every name, and its counter methods accept any handle and do
// nothing.
int32_t ORV_REGISTER TVoidSharedMon::RegisterCounter(const char*) { return -1; }
void ORV_REGISTER TVoidSharedMon::SetCounter(int32_t, int32_t) {}
void ORV_REGISTER TVoidSharedMon::IncCounter(int32_t) {}
void ORV_REGISTER TVoidSharedMon::DecCounter(int32_t) {}
void ORV_REGISTER TVoidSharedMon::Reserved7() {}
void ORV_REGISTER TVoidSharedMon::Reserved8() {}
void ORV_REGISTER TVoidSharedMon::Reserved9() {}
void ORV_REGISTER TVoidSharedMon::Reserved10() {}

void ORV_REGISTER TVoidSharedMon::GetExtension(IInterface** out)
{
    if (out)
        *out = nullptr;
}

namespace {

// Holds the one reference of the installed monitor; releases it at process end.
struct MonitorSlot {
    ISharedMonitor* monitor;

    // The slot's reference is taken here and dropped in the destructor, at static destruction.
    MonitorSlot() : monitor(new TVoidSharedMon) { monitor->AddRef(); }
    ~MonitorSlot()
    {
        monitor->Release();
        monitor = nullptr;
    }
};

MonitorSlot& Slot()
{
    static MonitorSlot slot;
    return slot;
}

} // namespace

ISharedMonitor* GetSharedMon() { return Slot().monitor; }

void SetSharedMon(ISharedMonitor* monitor)
{
    if (!monitor)
        monitor = new TVoidSharedMon;
    // AddRef comes before the old Release, so installing the monitor that is already installed
    // cannot drop its count to zero in between.
    monitor->AddRef();
    ISharedMonitor* old = Slot().monitor;
    Slot().monitor = monitor;
    old->Release();
}

} // namespace orv
