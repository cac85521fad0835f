/*
 * Set only stores the level that Get returns; remembering the main thread and posting to it do
 * nothing here.
 */
#include "middleware_client/ExecuteThreadPlatform.h"

namespace orv {

ThreadPriorityControl::ThreadPriorityControl() = default;
ThreadPriorityControl::~ThreadPriorityControl() = default;

void ThreadPriorityControl::Set(WorkerPriority priority) { recorded_ = priority; }

WorkerPriority ThreadPriorityControl::Get() const { return recorded_; }

void RememberMainThread() {}

void PostMainThreadMessage(uint32_t) {}

} // namespace orv
