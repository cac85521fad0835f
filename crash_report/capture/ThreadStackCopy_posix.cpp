// Natively no thread of the target system runs here: nothing is copied.
#include "crash_report/capture/ThreadStackCopy.h"

namespace scryer {

bool CopySuspendedThreadStack(void*, uint32_t threadId, ThreadStackCopy& copy)
{
    copy.threadId = threadId;
    copy.length = 0;
    return false;
}

} // namespace scryer
