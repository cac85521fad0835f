/*
 * Keeps this module's current exception record, its handler list and its global handlers, and
 * raises events through them. Each Raise step runs in the dialog thread. It first calls the export
 * of the exception's module under Guarded, with flags passed as bytes and lists as a call table,
 * then runs this module's subscribers through RunEventSubscribers, which picks the handler member
 * per event. The exports in ScryerEventExports.cpp reach the same RunEventSubscribers after
 * switching the current record. StartScryerEvents connects module password requests and their
 * dialog-thread runner to these subscribers.
 */
#include "crash_report/events/ScryerEvents.h"

#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/capture/DialogThread.h"
#include "crash_report/events/ScryerEventExports.h"
#include "crash_report/events/ScryerEventSubscribers.h"
#include "crash_report/modules/ModulePasswordEvent.h"
#include "crash_report/modules/ModulePasswordRequest.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace scryer {
namespace {

// The record's message points into message, so the two are kept together and
// SetCurrentExceptionRecord always updates both.
struct CurrentRecord {
    TScryerExceptionRecord record;
    std::string message;
};

CurrentRecord& Current()
{
    static CurrentRecord current;
    return current;
}

std::mutex& HandlersLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TScryerLogHandler*>& Handlers()
{
    static std::vector<TScryerLogHandler*> handlers;
    return handlers;
}

std::atomic<void (*)(const TScryerExceptionRecord&)> g_enter{nullptr};
std::atomic<void (*)()> g_leave{nullptr};

// The list's handlers from the last to the first (a copy: a handler may unregister itself),
// then the global handler.
template <class Member, class Global, class... Args> void RunSubscribers(Member member, Global global, Args&... args)
{
    // The lock is held only for the copy; handlers run without it, so a handler that registers or
    // unregisters does not block on HandlersLock.
    std::vector<TScryerLogHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(HandlersLock());
        handlers = Handlers();
    }
    // All subscribers get one copy of the record, taken before the first of them runs.
    const TScryerExceptionRecord record = CurrentExceptionRecord();
    // The last registered handler runs first; unset members are skipped.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if ((*it)->*member)
            ((*it)->*member)(record, args...);
    if (global)
        global(record, args...);
}

// The exception module's export first (its faults and exceptions stay there), then this module's
// subscribers, in the dialog's thread.
template <class Export, class CallExport>
void Raise(const char* exportName, CallExport callExport, ScryerEvent event, EventArguments arguments)
{
    RunInDialogThread([&] {
        // Address 0 means there is no export to call: the exception's module is this one, is
        // unknown, or carries an incompatible version.
        if (const uint32_t address = FindMainModuleExport(0, exportName)) {
            const auto exported = reinterpret_cast<Export>(uintptr_t(address));
            // Under Guarded, a failure in the other module's copy does not keep this module's
            // subscribers from running next.
            Guarded([&] { callExport(exported, &CurrentExceptionRecord()); });
        }
        RunEventSubscribers(event, arguments);
    });
}

void RaiseFlag(const char* exportName, ScryerEvent event, bool& flag)
{
    using Export = decltype(&ScryerLog_ExceptionNotifyEvent);
    Raise<Export>(
        exportName,
        [&](Export exported, const TScryerExceptionRecord* record) {
            // The flag crosses as a byte: true goes out as 1, and any nonzero byte the export
            // leaves comes back as true, which this module's subscribers then see and may change.
            uint8_t value = flag ? 1 : 0;
            exported(record, &value);
            flag = value != 0;
        },
        event, EventArguments{&flag});
}

void RaiseAction(const char* exportName, ScryerEvent event, int32_t action, bool& flag)
{
    using Export = decltype(&ScryerLog_ExceptionActionNotifyEvent);
    Raise<Export>(
        exportName,
        [&](Export exported, const TScryerExceptionRecord* record) {
            uint8_t value = flag ? 1 : 0;
            exported(record, action, &value);
            flag = value != 0;
        },
        event, EventArguments{&flag, action});
}

void RaiseList(const char* exportName, ScryerEvent event, std::vector<std::string>& list)
{
    using Export = decltype(&ScryerLog_AttachedFilesRequestEvent);
    Raise<Export>(
        exportName,
        [&](Export exported, const TScryerExceptionRecord* record) {
            // The table points at list itself, so entries the other module adds land in list
            // before this module's subscribers run; the table is valid only during this call.
            const ScryerStringList table = StringListTable(list);
            exported(record, &table);
        },
        event, EventArguments{nullptr, 0, nullptr, &list});
}

} // namespace

TScryerGlobalHandlers& ScryerGlobalHandlers()
{
    static TScryerGlobalHandlers handlers;
    return handlers;
}

void RegisterScryerLogHandler(TScryerLogHandler* handler)
{
    std::lock_guard<std::mutex> lock(HandlersLock());
    auto& handlers = Handlers();
    // A nullptr or an already registered handler is ignored, so each handler runs at most once per
    // event.
    if (handler && std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
}

void UnregisterScryerLogHandler(TScryerLogHandler* handler)
{
    std::lock_guard<std::mutex> lock(HandlersLock());
    auto& handlers = Handlers();
    // Removes every occurrence; a handler that is not registered leaves the list unchanged.
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

const TScryerExceptionRecord& CurrentExceptionRecord() { return Current().record; }

void SetCurrentExceptionRecord(const TScryerExceptionRecord& record)
{
    CurrentRecord& current = Current();
    const bool hasMessage = record.message != nullptr;
    // The message is copied before anything is assigned, since record.message may point into
    // current.message itself, as when CurrentExceptionRecord() is passed back in.
    std::string message = hasMessage ? record.message : "";
    current.record = record;
    // The stored record always has this module's full size and a terminated class name, whatever
    // size or name the caller gave.
    current.record.size = sizeof(TScryerExceptionRecord);
    current.record.className[sizeof current.record.className - 1] = '\0';
    current.message = std::move(message);
    // A nullptr message stays nullptr rather than becoming an empty text, so no message and an
    // empty message remain distinct.
    current.record.message = hasMessage ? current.message.c_str() : nullptr;
}

void ClearCurrentExceptionRecord() { SetCurrentExceptionRecord(TScryerExceptionRecord{}); }

void RunEventSubscribers(ScryerEvent event, EventArguments& arguments)
{
    const TScryerGlobalHandlers& global = ScryerGlobalHandlers();
    switch (event) {
    // Each case dereferences the argument its event needs (flag, password or list), so the caller
    // must have set that pointer.
    case ScryerEvent::ExceptionNotify:
        return RunSubscribers(&TScryerLogHandler::ExceptionNotify, global.ExceptionNotify, *arguments.flag);
    case ScryerEvent::HandledExceptionNotify:
        return RunSubscribers(&TScryerLogHandler::HandledExceptionNotify, global.HandledExceptionNotify,
                              *arguments.flag);
    case ScryerEvent::ExceptionAction:
        return RunSubscribers(&TScryerLogHandler::ExceptionAction, global.ExceptionAction, arguments.action,
                              *arguments.flag);
    case ScryerEvent::ExceptionError:
        return RunSubscribers(&TScryerLogHandler::ExceptionError, global.ExceptionError, arguments.action,
                              *arguments.flag);
    case ScryerEvent::PasswordRequest:
        RunSubscribers(&TScryerLogHandler::PasswordRequest, global.PasswordRequest, *arguments.password);
        // The cut comes after all subscribers have run, so a later subscriber may still read a
        // longer text left by an earlier one.
        if (arguments.password->size() > kMaxPasswordLength)
            arguments.password->resize(kMaxPasswordLength);
        return;
    case ScryerEvent::CustomDataRequest:
        return RunSubscribers(&TScryerLogHandler::CustomDataRequest, global.CustomDataRequest, *arguments.list);
    case ScryerEvent::AttachedFilesRequest:
        return RunSubscribers(&TScryerLogHandler::AttachedFilesRequest, global.AttachedFilesRequest, *arguments.list);
    case ScryerEvent::CustomWebFieldsRequest:
        return RunSubscribers(&TScryerLogHandler::CustomWebFieldsRequest, global.CustomWebFieldsRequest,
                              *arguments.list);
    case ScryerEvent::CustomButtonClick:
        return RunSubscribers(&TScryerLogHandler::CustomButtonClick, global.CustomButtonClick, *arguments.flag);
    }
}

void RaiseExceptionNotify(bool& flag)
{
    RaiseFlag("ScryerLog_ExceptionNotifyEvent", ScryerEvent::ExceptionNotify, flag);
}

void RaiseHandledExceptionNotify(bool& flag)
{
    RaiseFlag("ScryerLog_HandledExceptionNotifyEvent", ScryerEvent::HandledExceptionNotify, flag);
}

void RaiseExceptionAction(int32_t action, bool& execute)
{
    RaiseAction("ScryerLog_ExceptionActionNotifyEvent", ScryerEvent::ExceptionAction, action, execute);
}

void RaiseExceptionError(int32_t action, bool& retry)
{
    RaiseAction("ScryerLog_ExceptionErrorNotifyEvent", ScryerEvent::ExceptionError, action, retry);
}

void RaiseCustomDataRequest(std::vector<std::string>& data)
{
    RaiseList("ScryerLog_CustomDataRequestEventEx", ScryerEvent::CustomDataRequest, data);
}

void RaiseAttachedFilesRequest(std::vector<std::string>& files)
{
    RaiseList("ScryerLog_AttachedFilesRequestEvent", ScryerEvent::AttachedFilesRequest, files);
}

void RaiseCustomWebFieldsRequest(std::vector<std::string>& fields)
{
    RaiseList("ScryerLog_CustomWebFieldsRequestEvent", ScryerEvent::CustomWebFieldsRequest, fields);
}

void RaiseCustomButtonClick(bool& close)
{
    RaiseFlag("ScryerLog_CustomButtonClickEvent", ScryerEvent::CustomButtonClick, close);
}

void RunPasswordSubscribers(std::string& password)
{
    EventArguments arguments{nullptr, 0, &password};
    RunEventSubscribers(ScryerEvent::PasswordRequest, arguments);
}

void StartScryerEvents()
{
    // Another module's data asking for a password gets this module's subscribers' answer; an empty
    // answer is reported as none.
    SetOwnPasswordSubscribers([](const TScryerModuleInfo&) -> std::optional<std::string> {
        std::string password;
        RunPasswordSubscribers(password);
        if (password.empty())
            return std::nullopt;
        return password;
    });
    SetDialogThreadRunner([](const std::function<void()>& step) { RunInDialogThread(step); });
    // The address of Current().record never changes, since it is a function-local static, so
    // password requests see whichever record is current when they run.
    SetPasswordExceptionRecord(&CurrentExceptionRecord());
}

bool EventExportApplies(uint32_t module, uint32_t self, uint16_t version)
{
    // Module 0 and this module itself never apply; for any other module, LibraryVersionCompatible
    // decides on the given version.
    return module != 0 && module != self && LibraryVersionCompatible(version);
}

void SetRecordSwitchHooks(void (*enter)(const TScryerExceptionRecord& record), void (*leave)())
{
    g_enter.store(enter);
    g_leave.store(leave);
}

void EnterRecordSwitch(const TScryerExceptionRecord& record)
{
    // Without a hook, a record switch only changes the current record.
    if (auto enter = g_enter.load())
        enter(record);
}

void LeaveRecordSwitch()
{
    if (auto leave = g_leave.load())
        leave();
}

} // namespace scryer
