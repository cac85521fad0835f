// The ten event entry points through which another module's copy of the library reaches this
// module's subscribers (exported by name from every module that carries the library).
#pragma once

#include "crash_report/events/ScryerEventTypes.h"

#include <cstdint>

extern "C" {
// The buffer holds maxLength + 1 bytes: a zero-terminated text in, the answer out, cut to
// maxLength (at most 255).
void SCRYER_EVENT_CALL ScryerLog_PasswordRequestEvent(char* password, int32_t maxLength);
void SCRYER_EVENT_CALL ScryerLog_PasswordRequestEventEx(const scryer::TScryerExceptionRecord* record, char* password,
                                                        int32_t maxLength);
void SCRYER_EVENT_CALL ScryerLog_ExceptionNotifyEvent(const scryer::TScryerExceptionRecord* record, uint8_t* flag);
void SCRYER_EVENT_CALL ScryerLog_HandledExceptionNotifyEvent(const scryer::TScryerExceptionRecord* record,
                                                             uint8_t* flag);
void SCRYER_EVENT_CALL ScryerLog_ExceptionActionNotifyEvent(const scryer::TScryerExceptionRecord* record,
                                                            int32_t action, uint8_t* execute);
void SCRYER_EVENT_CALL ScryerLog_ExceptionErrorNotifyEvent(const scryer::TScryerExceptionRecord* record, int32_t action,
                                                           uint8_t* retry);
// The caller's list is read, handed to this module's subscribers as a list of this module, and
// written back with what they left in it.
void SCRYER_EVENT_CALL ScryerLog_CustomDataRequestEventEx(const scryer::TScryerExceptionRecord* record,
                                                          const scryer::ScryerStringList* list);
void SCRYER_EVENT_CALL ScryerLog_AttachedFilesRequestEvent(const scryer::TScryerExceptionRecord* record,
                                                           const scryer::ScryerStringList* list);
void SCRYER_EVENT_CALL ScryerLog_CustomWebFieldsRequestEvent(const scryer::TScryerExceptionRecord* record,
                                                             const scryer::ScryerStringList* list);
void SCRYER_EVENT_CALL ScryerLog_CustomButtonClickEvent(const scryer::TScryerExceptionRecord* record, uint8_t* close);
}
