// Native builds carry no thread hooks: tracking never starts and the list stays empty.
#include "crash_report/capture/ThreadTracking.h"

namespace scryer {

bool StartThreadTracking(void*) { return false; }
void StopThreadTracking() {}
bool ThreadTrackingActive() { return false; }

TScryerThreadsList& TrackedThreads()
{
    static TScryerThreadsList list;
    return list;
}

void RegisterThreadClass(void*, int) {}
void SetThreadExceptionReporter(ThreadExceptionReporter) {}
uint32_t MainThreadId() { return 0; }

} // namespace scryer
