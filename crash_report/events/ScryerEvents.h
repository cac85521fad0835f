// The library's events and their subscribers in this module: handler objects registered in order
// (called last to first), then one global handler per event. Raising an event reaches first the
// subscribers of the module where the exception happened (through that module's export, when it
// carries a compatible copy of the library), then this module's, always in the thread that owns
// the exception's dialog.
#pragma once

#include "crash_report/events/ScryerEventTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scryer {

using FlagHandler = std::function<void(const TScryerExceptionRecord& record, bool& flag)>;
using ActionHandler = std::function<void(const TScryerExceptionRecord& record, int32_t action, bool& flag)>;
using PasswordHandler = std::function<void(const TScryerExceptionRecord& record, std::string& password)>;
using ListHandler = std::function<void(const TScryerExceptionRecord& record, std::vector<std::string>& list)>;

// A handler object: any of its nine methods may be left unset.
struct TScryerLogHandler {
    FlagHandler ExceptionNotify;
    FlagHandler HandledExceptionNotify;
    ActionHandler ExceptionAction;   // var execute
    ActionHandler ExceptionError;    // var retry
    PasswordHandler PasswordRequest; // at most 255 characters are kept
    ListHandler CustomDataRequest;
    ListHandler AttachedFilesRequest;
    ListHandler CustomWebFieldsRequest; // name=value entries
    FlagHandler CustomButtonClick;      // var close
};

// The global handler variables, one plain procedure per event (nullptr: none).
struct TScryerGlobalHandlers {
    void (*ExceptionNotify)(const TScryerExceptionRecord&, bool&) = nullptr;
    void (*HandledExceptionNotify)(const TScryerExceptionRecord&, bool&) = nullptr;
    void (*ExceptionAction)(const TScryerExceptionRecord&, int32_t, bool&) = nullptr;
    void (*ExceptionError)(const TScryerExceptionRecord&, int32_t, bool&) = nullptr;
    void (*PasswordRequest)(const TScryerExceptionRecord&, std::string&) = nullptr;
    void (*CustomDataRequest)(const TScryerExceptionRecord&, std::vector<std::string>&) = nullptr;
    void (*AttachedFilesRequest)(const TScryerExceptionRecord&, std::vector<std::string>&) = nullptr;
    void (*CustomWebFieldsRequest)(const TScryerExceptionRecord&, std::vector<std::string>&) = nullptr;
    void (*CustomButtonClick)(const TScryerExceptionRecord&, bool&) = nullptr;
};
TScryerGlobalHandlers& ScryerGlobalHandlers();

// Called by the program carrying the library: the handler list (registered objects stay the
// caller's; a handler may be registered once).
void RegisterScryerLogHandler(TScryerLogHandler* handler);
void UnregisterScryerLogHandler(TScryerLogHandler* handler);

// This module's current exception record (the central processing sets it for every exception;
// the message is copied). Exports switch it while they run.
const TScryerExceptionRecord& CurrentExceptionRecord();
void SetCurrentExceptionRecord(const TScryerExceptionRecord& record);
// A seam for tests: no record between their cases.
void ClearCurrentExceptionRecord();
// The record as another module's export uses it: an exception object made by a module other than
// this one is dropped (its class and message stay in the record).
void LocalizeExceptionObject(TScryerExceptionRecord& record);

// Raising, for the processing, the dialogs, the log and the delivery. Each reaches the exception
// module's subscribers first, then this module's.
void RaiseExceptionNotify(bool& flag);
void RaiseHandledExceptionNotify(bool& flag);
void RaiseExceptionAction(int32_t action, bool& execute);
void RaiseExceptionError(int32_t action, bool& retry);
void RaiseCustomDataRequest(std::vector<std::string>& data);
void RaiseAttachedFilesRequest(std::vector<std::string>& files);
void RaiseCustomWebFieldsRequest(std::vector<std::string>& fields);
void RaiseCustomButtonClick(bool& close);

// This module's password subscribers (list, then global) on `password`; answers the password
// requests of other modules' data through ModulePasswordRequest.
void RunPasswordSubscribers(std::string& password);

// Connects the password request of module data to these events, and runs its requests in the
// dialog's thread. Part of the library's start.
void StartScryerEvents();

// Whether a module's export is called: a module other than this one, carrying a library of a
// compatible version.
bool EventExportApplies(uint32_t module, uint32_t self, uint16_t version);
// The export `name` of `module`, or with module 0 of the module that holds the current
// exception's address, when EventExportApplies; 0 otherwise.
uint32_t FindMainModuleExport(uint32_t module, const char* name);

// Record switches of the exports: what to do on entry with the caller's record (switch the
// current options to that module's) and on exit (fetch the shared options again). None by default.
void SetRecordSwitchHooks(void (*enter)(const TScryerExceptionRecord& record), void (*leave)());

} // namespace scryer
