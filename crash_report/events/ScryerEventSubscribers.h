// This module's subscribers of one event, without the other modules: what the event exports run.
#pragma once

#include "crash_report/events/ScryerEventTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

enum class ScryerEvent {
    ExceptionNotify,
    HandledExceptionNotify,
    ExceptionAction,
    ExceptionError,
    PasswordRequest,
    CustomDataRequest,
    AttachedFilesRequest,
    CustomWebFieldsRequest,
    CustomButtonClick,
};

// The event's arguments: the flag of the flag and action events, the action code, the password,
// the list of the list events.
struct EventArguments {
    bool* flag = nullptr;
    int32_t action = 0;
    std::string* password = nullptr;
    std::vector<std::string>* list = nullptr;
};

// The handler list from the last to the first, then the global handler, with the current record.
// A password is cut to 255 characters afterwards.
void RunEventSubscribers(ScryerEvent event, EventArguments& arguments);

// The hooks set by SetRecordSwitchHooks.
void EnterRecordSwitch(const TScryerExceptionRecord& record);
void LeaveRecordSwitch();

} // namespace scryer
