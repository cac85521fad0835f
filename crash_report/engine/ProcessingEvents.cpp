#include "crash_report/engine/ProcessingEvents.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/SharedOptionsData.h"
#include "crash_report/options/SharedOptionsMapping.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <algorithm>
#include <cstring>

namespace scryer {
namespace {

// The module options the processing's working copy came from, as the handlers last left them.
struct HandlerBaseline {
    const TScryerModuleOptions* working = nullptr;
    ScryerOptionValues values;
};
HandlerBaseline& Baseline()
{
    static HandlerBaseline baseline;
    return baseline;
}

} // namespace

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
    // The first event of the exception: until now its working copy holds the module's options.
    if (const TScryerModuleOptions* working = CurrentProcessing().WorkingOptions)
        Baseline() = HandlerBaseline{working, working->Values()};
    if (handled)
        RaiseHandledExceptionNotify(continueProcessing);
    else
        RaiseExceptionNotify(continueProcessing);
}

void RaiseActionEvent(int32_t action, bool& execute) { RaiseExceptionAction(action, execute); }

void RaiseCustomDataEvent(std::vector<std::string>& lines) { RaiseCustomDataRequest(lines); }

void RefreshOptionsAfterHandler()
{
    TScryerModuleOptions* working = CurrentProcessing().WorkingOptions;
    HandlerBaseline& baseline = Baseline();
    if (!working || baseline.working != working)
        return;
    // What the module publishes as its options (every change the program makes is published).
    std::string data;
    TScryerModuleOptions published;
    if (!FetchSharedOptions(working->ModuleHandle(), data) || !ReadSharedOptionsData(data, published))
        return;
    // Only what changed since: the processing and the dialogs write their own values (the dialogs'
    // check boxes, the sender the user typed) into the working copy, and those stay.
    const ScryerOptionValues& now = published.Values();
    working->BeginChange();
#define SCRYER_TAKE_CHANGED(type, name, value, setter)                                                                 \
    if (!(now.name == baseline.values.name))                                                                           \
        working->Set##name(now.name);
    SCRYER_OPTION_FIELDS(SCRYER_TAKE_CHANGED)
#undef SCRYER_TAKE_CHANGED
    for (size_t i = 0; i < now.Texts.size(); ++i)
        if (now.Texts[i] != baseline.values.Texts[i])
            working->SetText(int(i), now.Texts[i]);
    working->EndChange();
    baseline.values = now;
}

} // namespace scryer
