// The events the exception processing raises to subscribers, in this module and in other modules
// that carry the library. The event unit defines these; until it is linked in,
// ProcessingEvents_none.cpp stands for "no subscriber anywhere".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// The exception an event handler is told about.
struct TScryerExceptionRecord {
    const void* exceptionObject = nullptr;
    uint32_t address = 0;
    uint32_t threadId = 0;
    std::string text;
};

// The record of the exception being processed.
TScryerExceptionRecord& CurrentEventRecord();

// Moments of the action event.
enum ScryerAction : int32_t {
    kActionBeforeShowingError = 0,
    kActionAfterShowingError = 1,
};

// The exception event, or the handled-exception event when handled; a handler may clear
// continueProcessing.
void RaiseExceptionNotifyEvent(const TScryerExceptionRecord& record, bool handled, bool& continueProcessing);
// A handler may clear execute.
void RaiseActionEvent(int32_t action, bool& execute);
// Handlers add lines of their own data for the report.
void RaiseCustomDataEvent(std::vector<std::string>& lines);

} // namespace scryer
