// The process's log slot: one object reference, empty until a component of the process puts its
// log there, and the lock that guards it. Made at the first use, kept until the process ends.
#pragma once

#include <memory>
#include <mutex>

namespace orv {

class TLogSlot {
public:
    std::shared_ptr<void> Get();
    // Returns what the slot held before.
    std::shared_ptr<void> Set(std::shared_ptr<void> log);
    std::mutex& Lock() { return lock_; }

private:
    std::mutex lock_;
    std::shared_ptr<void> log_;
};

// The process-wide slot.
TLogSlot& LogSlot();

} // namespace orv
