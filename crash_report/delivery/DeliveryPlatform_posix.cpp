/*
 * No-op message pump and dialog hooks for platforms without them. Jobs run on detached
 * std::threads, and a start failure reports false instead of throwing.
 */
#include "crash_report/delivery/DeliveryPlatform.h"

#include <system_error>
#include <thread>

namespace scryer {

void PumpThreadMessages(bool&, int&) {}
void RepostQuit(int) {}
void SendDialogText(void*, int, const std::string&) {}
void SendDialogProgress(void*, int, int) {}
void SendDialogClose(void*) {}

bool StartDetachedThread(std::function<void()> job, bool)
{
    try {
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace scryer
