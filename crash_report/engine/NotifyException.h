// Where the start-up's hooks hand an exception on to central processing: the terminate handler
// (an unhandled C++ exception), the unhandled-exception filter (an OS fault nothing handled), the
// end of a catch block (an exception the program handled) and the export that takes OS exceptions
// from other modules.
#pragma once

#include <cstdint>
#include <exception>

namespace scryer {

struct NotifiedException {
    std::exception_ptr Object;   // the C++ exception, or the EExternal object made for an OS fault
    uintptr_t Address = 0;       // where it was raised
    bool Language = false;       // a C++ exception, not an OS fault turned into an object
    bool Handled = false;        // the program handled it (reported at the end of its handler)
    bool KnownUnhandled = false; // nothing will catch it: no catch prediction is needed
};

// Hands the exception to central processing.
void NotifyException(const NotifiedException& exception);
// The end of a catch block (HandlingOptions 0x100): the program handled the exception; it is
// dispatched as handled, without asking whether anything will catch it.
void NotifyHandledException(const NotifiedException& exception);

// The thrown object an exception pointer holds (null for none).
const void* ThrownObjectOf(const std::exception_ptr& object);

// A seam: a test watches the hand-over here (null: nobody watches). The observer runs on the
// notifying thread, inside the hook that notifies.
using NotifyObserver = void (*)(const NotifiedException& exception);
void SetNotifyObserver(NotifyObserver observer);

} // namespace scryer
