#include "crash_report/engine/ProcessingEvents.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/events/ScryerEvents.h"

#include <algorithm>
#include <cstring>

namespace scryer {

ProcessingEventRecord& CurrentEventRecord()
{
    static ProcessingEventRecord record;
    return record;
}

void RaiseExceptionNotifyEvent(const ProcessingEventRecord& record, bool handled, bool& continueProcessing)
{
    // The record every event of this exception carries, here and in the other modules.
    TScryerExceptionRecord shared;
    shared.object = record.exceptionObject;
    shared.objectModule = RunningModuleHandle();
    shared.address = record.address;
    shared.threadId = record.threadId;
    shared.module = RunningModuleHandle();
    shared.handled = handled ? 1 : 0;
    if (const std::type_info* type = ClassOfObject(record.exceptionObject)) {
        const std::string name = ClassNameOf(*type);
        std::memcpy(shared.className, name.data(), std::min(name.size(), sizeof shared.className - 1));
    }
    shared.message = record.text.c_str();
    SetCurrentExceptionRecord(shared);
    if (handled)
        RaiseHandledExceptionNotify(continueProcessing);
    else
        RaiseExceptionNotify(continueProcessing);
}

void RaiseActionEvent(int32_t action, bool& execute) { RaiseExceptionAction(action, execute); }

void RaiseCustomDataEvent(std::vector<std::string>& lines) { RaiseCustomDataRequest(lines); }

} // namespace scryer
