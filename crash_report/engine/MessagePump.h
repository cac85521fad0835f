// The messages a thread handles while it waits for the exception processing: painting and posted
// work go on, input aimed at the program is refused with a beep, and a quit request is kept for
// after the wait.
#pragma once

namespace scryer {

class WaitingPump {
public:
    // Handles up to kPumpMessagesPerRound messages of the calling thread's queue. A fault or an
    // exception while dispatching switches the pump off for the rest of the wait.
    void Round();
    bool Enabled() const { return enabled_; }
    void Disable() { enabled_ = false; }
    // Posts the quit request taken from the queue during the wait again (once).
    void RepostQuit();

private:
    bool enabled_ = true;
    bool quitSeen_ = false;
    int quitCode_ = 0;
};

// Whether the calling thread has a message queue of its own (a window thread).
bool ThreadHasMessageQueue();

} // namespace scryer
