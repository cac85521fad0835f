#include "crash_report/NotifyException.h"

#include <atomic>

namespace scryer {
namespace {

std::atomic<NotifyObserver> gObserver{nullptr};

} // namespace

void SetNotifyObserver(NotifyObserver observer) { gObserver = observer; }

void NotifyException(const NotifiedException& exception)
{
    // Nothing is configured to process exceptions yet: the hand-over is all there is.
    if (const NotifyObserver observer = gObserver.load())
        observer(exception);
}

} // namespace scryer
