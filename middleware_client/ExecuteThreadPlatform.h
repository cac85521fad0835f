// What the asynchronous worker needs of the system: the priority of its thread and the main
// thread's message queue, which hears of each delivered result.
#pragma once

#include <cstdint>

namespace orv {

enum class WorkerPriority { Lowest, Normal, Higher };

// The priority of the thread that made it; usable from any thread while that thread lives.
// Natively threads of the normal scheduling class have no priority of their own to change
// without privileges: the level is only recorded there.
class ThreadPriorityControl {
public:
    ThreadPriorityControl();
    ~ThreadPriorityControl();
    ThreadPriorityControl(const ThreadPriorityControl&) = delete;
    ThreadPriorityControl& operator=(const ThreadPriorityControl&) = delete;

    void Set(WorkerPriority priority);
    // The level last set.
    WorkerPriority Get() const;

private:
    void* handle_ = nullptr;
    WorkerPriority recorded_ = WorkerPriority::Normal;
};

// The first thread that calls it becomes the main thread whose queue PostMainThreadMessage
// reaches.
void RememberMainThread();
// Posts message (no window, no parameters) to the main thread's queue; nothing natively, where
// the main thread has no message queue.
void PostMainThreadMessage(uint32_t message);

} // namespace orv
