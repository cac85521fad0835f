/*
 * Gets and swaps the process's one log reference under its lock; the slot is built on first use.
 */
#include "middleware_client/logs.h"

namespace orv {

std::shared_ptr<void> TLogSlot::Get()
{
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
}

std::shared_ptr<void> TLogSlot::Set(std::shared_ptr<void> log)
{
    std::lock_guard<std::mutex> guard(lock_);
    log_.swap(log);
    return log;
}

TLogSlot& LogSlot()
{
    static TLogSlot slot;
    return slot;
}

} // namespace orv
