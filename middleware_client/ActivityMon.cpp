/*
 * Keeps a numbered map of running activities under one mutex and tells listeners of each start,
 * change and finish under a second mutex. Each change is made while the first lock is held, and
 * listeners are called only after it is released, so a listener may still call Get or Count.
 * Finish removes the entry and passes on a copy marked finished: listeners see its last state
 * although Get no longer finds it.
 */
#include "middleware_client/ActivityMon.h"

#include "holm/server/common/runtime/orvClock.h"

namespace orv {

int32_t TActivityList::Start(const std::string& description)
{
    TActivity activity;
    activity.description = description;
    activity.start = CurrentClock().Now();
    int32_t number;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The number is taken and stored under the same lock, so two concurrent starts never share
        // one.
        number = next_++;
        activities_[number] = activity;
    }
    Notify(activity);
    return number;
}

void TActivityList::Finish(int32_t number)
{
    TActivity activity;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = activities_.find(number);
        if (it == activities_.end())
            return;
        activity = it->second;
        activity.finished = true;
        activities_.erase(it);
    }
    Notify(activity);
}

void TActivityList::Update(int32_t number, const TActivity& activity)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = activities_.find(number);
        if (it != activities_.end())
            it->second = activity;
    }
    Notify(activity);
}

bool TActivityList::Get(int32_t number, TActivity& activity)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = activities_.find(number);
    if (it == activities_.end())
        return false;
    activity = it->second;
    return true;
}

size_t TActivityList::Count()
{
    std::lock_guard<std::mutex> lock(lock_);
    return activities_.size();
}

int32_t TActivityList::AddListener(Listener listener)
{
    std::lock_guard<std::mutex> lock(listenerLock_);
    listeners_[nextListener_] = std::move(listener);
    // The id is returned before the increment, so the first listener gets 0.
    return nextListener_++;
}

void TActivityList::RemoveListener(int32_t id)
{
    std::lock_guard<std::mutex> lock(listenerLock_);
    listeners_.erase(id);
}

void TActivityList::Notify(const TActivity& activity)
{
    std::lock_guard<std::mutex> lock(listenerLock_);
    for (auto& [id, listener] : listeners_)
        listener(activity);
}

TActivityList& Activities()
{
    static TActivityList list;
    return list;
}

} // namespace orv
