// The events the exception processing raises to subscribers, in this module and in other modules
// that carry the library, over the event unit (ScryerEvents.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// The exception being processed, as the processing keeps it for the events.
struct ProcessingEventRecord {
    const void* exceptionObject = nullptr;
    uint32_t address = 0;
    uint32_t threadId = 0;
    std::string text;
};

// The record of the exception being processed.
ProcessingEventRecord& CurrentEventRecord();

// Moments of the action event.
enum ScryerAction : int32_t {
    kActionBeforeShowingError = 0,
    kActionAfterShowingError = 1,
};

// The exception event, or the handled-exception event when handled; a handler may clear
// continueProcessing.
void RaiseExceptionNotifyEvent(const ProcessingEventRecord& record, bool handled, bool& continueProcessing);
// A handler may clear execute.
void RaiseActionEvent(int32_t action, bool& execute);
// Handlers add lines of their own data for the report.
void RaiseCustomDataEvent(std::vector<std::string>& lines);

// Run after every handler (the library's start installs it): the options a handler changed in
// the module the processing took its options from go into the processing's working copy, so that
// they take effect in this exception's remaining steps (its log, dialog and delivery read them
// there). The log is opened by those options at each step: nothing else is kept to refresh.
void RefreshOptionsAfterHandler();

} // namespace scryer
