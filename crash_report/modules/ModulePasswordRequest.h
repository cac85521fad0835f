// Who is asked for the password of a module's data, in order: the data module's own exported
// password event, then (for another module than this one) this module's own password subscribers.
// Each is asked once, in the thread that owns the exception's dialog; an asker that fails counts as
// giving no answer.
#pragma once

#include "crash_report/modules/ModuleData.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace scryer {

using PasswordAsker = std::function<std::optional<std::string>(const TScryerModuleInfo& record)>;
// Runs a step in the dialog's thread and returns when it has run.
using DialogThreadRunner = std::function<void(const std::function<void()>& step)>;

struct PasswordAskers {
    PasswordAsker moduleEvent;
    PasswordAsker ownSubscribers; // asked only when the module is not this one
    bool thisModule = false;
    DialogThreadRunner runInDialogThread;
};

// A request that gives the askers' answers one after the other (an asker without one hands on to
// the next), then none: the loader takes the first answer that deciphers the check value.
PasswordRequest SequentialPasswordRequest(PasswordAskers askers);

// The request for the module at `handle`, with the places registered below.
PasswordRequest ModulePasswordRequest(uint32_t handle);

// This module's password subscribers; until events across modules register theirs, nobody answers.
void SetOwnPasswordSubscribers(PasswordAsker subscribers);
// Where requests run; by default at once in the calling thread.
void SetDialogThreadRunner(DialogThreadRunner runner);
// The exception record handed to a module's "...EventEx"; none by default.
void SetPasswordExceptionRecord(const void* record);

} // namespace scryer
