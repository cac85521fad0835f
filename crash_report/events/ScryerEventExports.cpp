#include "crash_report/events/ScryerEventExports.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/events/ScryerEventSubscribers.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/modules/ModulePasswordEvent.h"

#include <algorithm>
#include <cstring>
#include <utility>

using scryer::EventArguments;
using scryer::ScryerEvent;
using scryer::ScryerStringList;
using scryer::TScryerExceptionRecord;

namespace scryer {

// The exception object is only used in the module whose code made it; elsewhere the record's
// class name, message and system record describe the exception.
void LocalizeExceptionObject(TScryerExceptionRecord& record)
{
    if (record.objectModule != RunningModuleHandle())
        record.object = nullptr;
}

} // namespace scryer

namespace {

// While an export runs, the caller's record is this module's current one; the previous one comes
// back afterwards, also when a subscriber failed.
class RecordSwitch {
public:
    explicit RecordSwitch(const TScryerExceptionRecord* caller)
    {
        saved_ = scryer::CurrentExceptionRecord();
        savedHasMessage_ = saved_.message != nullptr;
        if (savedHasMessage_)
            savedMessage_ = saved_.message;
        TScryerExceptionRecord local;
        if (caller) {
            // An older caller may hand a shorter record; what it lacks stays empty.
            const size_t size = std::min<size_t>(caller->size, sizeof local);
            std::memcpy(static_cast<void*>(&local), caller, size);
            local.size = sizeof local;
        }
        scryer::LocalizeExceptionObject(local);
        scryer::SetCurrentExceptionRecord(local);
        scryer::EnterRecordSwitch(scryer::CurrentExceptionRecord());
    }
    ~RecordSwitch()
    {
        scryer::LeaveRecordSwitch();
        saved_.message = savedHasMessage_ ? savedMessage_.c_str() : nullptr;
        scryer::SetCurrentExceptionRecord(saved_);
    }
    RecordSwitch(const RecordSwitch&) = delete;
    RecordSwitch& operator=(const RecordSwitch&) = delete;

private:
    TScryerExceptionRecord saved_;
    std::string savedMessage_;
    bool savedHasMessage_ = false;
};

// Nothing of this module's run-time may reach the caller's: every failure ends here.
template <class F> void Contained(F body) { scryer::Guarded(std::move(body)); }

// This module's process-wide flag of an event: the caller's value in, the subscribers', out.
void FlagEvent(const TScryerExceptionRecord* record, uint8_t* flag, ScryerEvent event, int32_t action = 0)
{
    Contained([&] {
        RecordSwitch change(record);
        bool value = flag && *flag != 0;
        EventArguments arguments{&value, action};
        scryer::RunEventSubscribers(event, arguments);
        if (flag)
            *flag = value ? 1 : 0;
    });
}

std::vector<std::string>& ModuleList(ScryerEvent event)
{
    static std::vector<std::string> data, files, fields;
    return event == ScryerEvent::CustomDataRequest ? data : event == ScryerEvent::AttachedFilesRequest ? files : fields;
}

// This module's list of that kind takes a copy of the caller's, the subscribers fill it, and the
// caller's list gets what they left: entries added here reach the caller's report.
void ListEvent(const TScryerExceptionRecord* record, const ScryerStringList* list, ScryerEvent event)
{
    Contained([&] {
        RecordSwitch change(record);
        std::vector<std::string>& own = ModuleList(event);
        own = list ? scryer::ReadStringList(*list) : std::vector<std::string>{};
        EventArguments arguments{nullptr, 0, nullptr, &own};
        scryer::RunEventSubscribers(event, arguments);
        if (list)
            scryer::WriteStringList(*list, own);
    });
}

void PasswordEvent(char* password, int32_t maxLength)
{
    if (!password)
        return;
    const size_t limit = std::min<size_t>(size_t(std::max<int32_t>(maxLength, 0)), scryer::kMaxPasswordLength);
    static std::string text; // this module's password variable
    text.assign(password, strnlen(password, limit));
    scryer::Guarded([&] { scryer::RunPasswordSubscribers(text); });
    const size_t length = std::min(text.size(), limit);
    std::memcpy(password, text.data(), length);
    password[length] = '\0';
}

} // namespace

extern "C" {

void SCRYER_EVENT_CALL ScryerLog_PasswordRequestEvent(char* password, int32_t maxLength)
{
    PasswordEvent(password, maxLength);
}

void SCRYER_EVENT_CALL ScryerLog_PasswordRequestEventEx(const TScryerExceptionRecord* record, char* password,
                                                        int32_t maxLength)
{
    Contained([&] {
        RecordSwitch change(record);
        PasswordEvent(password, maxLength);
    });
}

void SCRYER_EVENT_CALL ScryerLog_ExceptionNotifyEvent(const TScryerExceptionRecord* record, uint8_t* flag)
{
    FlagEvent(record, flag, ScryerEvent::ExceptionNotify);
}

void SCRYER_EVENT_CALL ScryerLog_HandledExceptionNotifyEvent(const TScryerExceptionRecord* record, uint8_t* flag)
{
    FlagEvent(record, flag, ScryerEvent::HandledExceptionNotify);
}

void SCRYER_EVENT_CALL ScryerLog_ExceptionActionNotifyEvent(const TScryerExceptionRecord* record, int32_t action,
                                                            uint8_t* execute)
{
    FlagEvent(record, execute, ScryerEvent::ExceptionAction, action);
}

void SCRYER_EVENT_CALL ScryerLog_ExceptionErrorNotifyEvent(const TScryerExceptionRecord* record, int32_t action,
                                                           uint8_t* retry)
{
    FlagEvent(record, retry, ScryerEvent::ExceptionError, action);
}

void SCRYER_EVENT_CALL ScryerLog_CustomDataRequestEventEx(const TScryerExceptionRecord* record,
                                                          const ScryerStringList* list)
{
    ListEvent(record, list, ScryerEvent::CustomDataRequest);
}

void SCRYER_EVENT_CALL ScryerLog_AttachedFilesRequestEvent(const TScryerExceptionRecord* record,
                                                           const ScryerStringList* list)
{
    ListEvent(record, list, ScryerEvent::AttachedFilesRequest);
}

void SCRYER_EVENT_CALL ScryerLog_CustomWebFieldsRequestEvent(const TScryerExceptionRecord* record,
                                                             const ScryerStringList* list)
{
    ListEvent(record, list, ScryerEvent::CustomWebFieldsRequest);
}

void SCRYER_EVENT_CALL ScryerLog_CustomButtonClickEvent(const TScryerExceptionRecord* record, uint8_t* close)
{
    FlagEvent(record, close, ScryerEvent::CustomButtonClick);
}

} // extern "C"
