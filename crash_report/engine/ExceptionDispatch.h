// Handing an exception to the central processing. NotifyException decides on the raising thread
// whether the library takes the exception at all; DispatchException serialises the processing and
// runs it on a worker thread of its own while the raising thread waits (pumping its messages when
// it is the main thread and a dialog is up); ProcessException (ProcessException.h) does the work.
#pragma once

#include "crash_report/leaks/LeakDispatch.h"

#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/modules/ScryerStackList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

// Dispatch and processing results.
constexpr uint8_t kHandled = 0;
constexpr uint8_t kNotHandled = 1;

// Modes: an exception reported through a hook or an application handler; one turned into an error
// code at a boundary; one the program reports through an entry point (no filters, no thread
// suspension, no automatic end).
constexpr uint8_t kModeHook = 0;
constexpr uint8_t kModeErrorCode = 1;
constexpr uint8_t kModeEntryPoint = 2;

// Output kinds: by program kind, console, web.
constexpr uint8_t kOutputByProgram = 0;
constexpr uint8_t kOutputConsole = 1;
constexpr uint8_t kOutputWeb = 2;

constexpr const char* kSafeCallPrefix = "[SafeCall Exception]: ";

// What the dispatcher hands to the processing. Pointers stay valid while the raising thread waits.
struct TExceptNotifyParams {
    bool handled = false;
    const void* context = nullptr;               // CONTEXT; null: none captured
    const void* record = nullptr;                // EXCEPTION_RECORD; null: none captured
    const TScryerStackList* stackList = nullptr; // a stack already built; null: build it
    uint32_t stackTop = 0;
    uint32_t stackPointer = 0;
    uint32_t threadId = 0;
    std::string focusedClass;
    std::string focusedText;
    // Taken on the raising thread, which alone may read its snapshot: its stack at the raise.
    std::shared_ptr<RawStackCopy> raiseSnapshot;
};

struct DispatchArguments {
    const void* object = nullptr;
    uint32_t address = 0;
    bool language = false;
    const TScryerStackList* stackList = nullptr;
    bool handled = false;
    uint8_t mode = kModeHook;
    uint32_t module = 0;
    uint8_t outputKind = kOutputByProgram;
    const void* record = nullptr;
    const void* context = nullptr;
    uint32_t stackPointer = 0;
    uint32_t stackTop = 0;
    uint32_t threadId = 0; // the thread the report names; 0: the raising (calling) thread
};

// The common entry of the hooks, on the raising thread. `handled`: the program reports an exception
// it handled. `knownUnhandled`: the caller knows nothing catches it (the terminate handler, a
// thread's last catch, the unhandled-exception filter), so no catch prediction is made; otherwise
// the prediction walks the frames above the caller.
void NotifyException(const void* object, uint32_t address, bool language, bool handled, bool knownUnhandled = false);

uint8_t DispatchException(const DispatchArguments& arguments);

// The end of a catch block that reports what the program handled: dispatched at once as handled
// (mode 0, this module), with no catch prediction, since the program has caught it.
void DispatchHandledException(const void* object, uint32_t address, bool language);

// True on a thread that waits for the processing of its exception or runs the processing: a
// dispatch from it answers "handled" at once.
bool ThreadIsDispatching();

// How long the dispatcher waits for its worker to start before it processes the exception on the
// raising thread itself (the worker cannot start while the loader lock is held).
constexpr unsigned kWorkerStartWaitMs = 2000;

// The exception's message when the object is a valid C++ exception object; empty otherwise. An
// object a boundary's report marked has kSafeCallPrefix in front of its message.
std::string ExceptionObjectMessage(const void* object);
// After the report of an exception that a boundary turns into an error code (mode 1): the object's
// message reads with kSafeCallPrefix from now on, so the library of a module that does not handle
// such exceptions leaves it alone. A new throw of an object at that address forgets the mark.
void MarkSafeCallException(const void* object);
void ForgetSafeCallMark(const void* object);

// Installed as the thread tracker's reporter: an exception escaping a tracked thread's procedure
// is dispatched from inside its catch.
void ReportEscapingThreadException();

// Connects the processing to the hooks that report through a callback (the thread tracker's
// reporter). Part of the library's start.
void ConnectExceptionProcessing();

// The leak report's exceptions to the processing (the leak tracker's dispatch, set at start).
void DispatchLeakToProcessing(const LeakDispatchRequest& request);

} // namespace scryer
