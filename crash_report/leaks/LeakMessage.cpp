/*
 * Keeps the message sink in one atomic pointer, read and replaced without a lock.
 */
#include "crash_report/leaks/LeakMessage.h"

#include <atomic>

namespace scryer {
namespace {
std::atomic<LeakMessageSink> g_sink{nullptr};
}

void SetLeakMessageSink(LeakMessageSink sink) { g_sink.store(sink); }
LeakMessageSink CurrentLeakMessageSink() { return g_sink.load(); }

} // namespace scryer
