/*
 * Both entry points tell the optional test observer first and then hand the thrown object's
 * address, the raise address and the language flag to dispatch. The general path also forwards the
 * handled and known-unhandled flags; the handled path dispatches as handled without them.
 */
#include "crash_report/engine/NotifyException.h"

#include "crash_report/engine/ExceptionDispatch.h"

#include <atomic>
#include <cstring>

namespace scryer {
namespace {

// Atomic so a test can swap the observer while hooks on other threads read it; each notify loads
// it once.
std::atomic<NotifyObserver> gObserver{nullptr};

} // namespace

// The C++ run time, linked statically into every module, keeps the thrown object's address as the
// exception pointer's only member.
const void* ThrownObjectOf(const std::exception_ptr& object)
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void*), "an exception pointer is one address");
    const void* address = nullptr;
    std::memcpy(&address, &object, sizeof address);
    return address;
}

void SetNotifyObserver(NotifyObserver observer) { gObserver = observer; }

void NotifyHandledException(const NotifiedException& exception)
{
    if (const NotifyObserver observer = gObserver.load())
        observer(exception);
    DispatchHandledException(ThrownObjectOf(exception.Object), uint32_t(exception.Address), exception.Language);
}

void NotifyException(const NotifiedException& exception)
{
    if (const NotifyObserver observer = gObserver.load())
        observer(exception);
    NotifyException(ThrownObjectOf(exception.Object), uint32_t(exception.Address), exception.Language, exception.Handled,
                    exception.KnownUnhandled);
}

} // namespace scryer
