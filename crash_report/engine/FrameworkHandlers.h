// Exceptions a framework would swallow, handed to the library first: the application object's
// exception handler and message display (two hook points of the window layer's application
// class), and catches that end normally (the end of a C++ catch, reported as "handled" when the
// module asks for it with HandlingOption::ReportHandledExceptions).
#pragma once

#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <exception>
#include <typeinfo>

namespace scryer {

// The library's entry for an exception a framework caught: 0 handled (the framework's own
// handling is skipped), 1 left to the program. ExceptionManager by default.
using FrameworkExceptionManager = uint8_t (*)(const void* exceptionObject, uint32_t address, uint8_t mode,
                                              uint32_t moduleHandle);
// A seam: a test puts its own entry in place of ExceptionManager.
void SetFrameworkExceptionManager(FrameworkExceptionManager manager);
uint8_t DefaultFrameworkExceptionManager(const void* exceptionObject, uint32_t address, uint8_t mode,
                                         uint32_t moduleHandle);

// While a procedure is posted to the dialog thread (the central processing's), the application
// handlers report nothing. Never by default.
void SetPostedProcedureQuery(bool (*postedProcedureSet)());

// The framework's own handling, called when the library leaves the exception to the program.
struct PreviousHandler {
    void (*call)(void* context, const std::exception& e);
    void* context;
};

// Mode 1: unless a posted procedure is set, the library sees the exception; when it leaves it to
// the program, the previous handler runs with InsideApplicationHandler set.
void ApplicationHandleExceptionHook(const std::exception& e, const PreviousHandler& previous);
// Reports unless a posted procedure is set or the application handler is running the previous
// one (which would report the same exception twice).
void ApplicationShowExceptionHook(const std::exception& e, const PreviousHandler& previous);
// -1 while the application handler runs the previous one, else 0.
int32_t InsideApplicationHandler();

// What the end of a catch needs from the library's start-up and processing.
struct HandledCatch {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
};
struct HandledCatchHooks {
    bool (*libraryInitialized)() = nullptr;
    HandlingOptionSet (*handlingOptions)() = nullptr;
    // Sets the calling thread's reported flag; true when it was clear.
    bool (*markThreadReported)() = nullptr;
    // The calling thread is inside the library's own processing (its catches are not reported).
    bool (*insideLibrary)() = nullptr;
    // Hands the exception over as handled (the library's start: through NotifyException).
    void (*dispatch)(const HandledCatch& caught) = nullptr;
};
void SetHandledCatchHooks(const HandledCatchHooks& hooks);

// Called by the wrap of __cxa_end_catch before the real one: reports the innermost caught C++
// exception of the calling thread as handled, once, unless it is being rethrown (its handler
// count is negative) or the catch is the library's own. Cheap while the library is inactive.
void ReportHandledCatch();

} // namespace scryer
