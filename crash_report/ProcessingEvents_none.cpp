/*
 * Events without subscribers: raising one changes no flag or list, and the current record is a
 * single static, default-initialized object.
 */
#include "crash_report/ProcessingEvents.h"

namespace scryer {

TScryerExceptionRecord& CurrentEventRecord()
{
    static TScryerExceptionRecord record;
    return record;
}

void RaiseExceptionNotifyEvent(const TScryerExceptionRecord&, bool, bool&) {}
void RaiseActionEvent(int32_t, bool&) {}
void RaiseCustomDataEvent(std::vector<std::string>&) {}

} // namespace scryer
