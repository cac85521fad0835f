// Where freeze detection hands a frozen program to the central processing, and how the
// processing keeps freeze detection quiet while it runs (its own work may keep the main thread
// from answering). By default a frozen program is reported to nobody.
#pragma once

#include "crash_report/capture/ThreadStackCopy.h"
#include "holm/server/common/runtime/orvSysErrors.h"

#include <cstdint>
#include <string>

namespace scryer {

// The exception a frozen program is reported as (text 156 of the options).
class EFrozenApplication : public orv::Exception {
public:
    using Exception::Exception;
};

// The thread that owns the unanswering window, as it was while suspended: its registers and a copy
// of its stack (taken into a buffer made beforehand; the thread runs again when this is handed on).
struct FrozenApplication {
    uint32_t threadId = 0;
    uint32_t eip = 0, esp = 0, ebp = 0;
    uint32_t stackTop = 0;
    const ThreadStackCopy* stack = nullptr;
    uint32_t module = 0; // the module whose freeze detection saw it
    std::string message; // text 156 of that module's options
};

using FrozenApplicationReporter = void (*)(const FrozenApplication& frozen);

// The processing's side: it dispatches an EFrozenApplication under the frozen thread's id. It is
// called on the freeze thread with no thread suspended, and must not wait for a report in progress.
void SetFrozenApplicationReporter(FrozenApplicationReporter reporter);
// Hands a frozen program to the reporter set (nothing without one).
void ReportFrozenApplication(const FrozenApplication& frozen);

// While any pause is held (a report is being processed), unanswered polls are not counted and
// nothing is reported.
void PauseFreezeCheck();
void ResumeFreezeCheck();
bool FreezeCheckPaused();

class FreezeCheckPause {
public:
    FreezeCheckPause() { PauseFreezeCheck(); }
    ~FreezeCheckPause() { ResumeFreezeCheck(); }
    FreezeCheckPause(const FreezeCheckPause&) = delete;
    FreezeCheckPause& operator=(const FreezeCheckPause&) = delete;
};

} // namespace scryer
