// The exception processing's main lock: one exception is processed at a time. The owner may enter
// again. A thread with a message queue waits for it pumping its messages (as the wait for the
// processing does), so a second exception on a window thread never stops that thread's painting
// while another thread's dialog is up.
#pragma once

namespace scryer {

class ProcessingLock {
public:
    void lock();
    void unlock();
    bool try_lock();
};

ProcessingLock& ProcessingMainLock();

} // namespace scryer
