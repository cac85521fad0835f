// The process's list of running activities: remote execution adds one per command so that a
// monitor could show what is under way and how far it got.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

struct TActivity {
    bool finished = false;
    std::string description;
    double start = 0;     // local date-time
    int32_t progress = 0; // percent
};

class TActivityList {
public:
    // Called with the activity that changed, on the thread that changed it, while the list's
    // listener lock is held: a listener must not add or remove listeners.
    using Listener = std::function<void(const TActivity&)>;

    // Numbers count from 0 for the life of the list.
    int32_t Start(const std::string& description);
    // Unknown numbers are ignored.
    void Finish(int32_t number);
    // Stores the record when the number is known; listeners hear it either way.
    void Update(int32_t number, const TActivity& activity);
    bool Get(int32_t number, TActivity& activity);
    size_t Count();

    int32_t AddListener(Listener listener);
    void RemoveListener(int32_t id);

private:
    void Notify(const TActivity& activity);

    std::mutex lock_;
    std::map<int32_t, TActivity> activities_;
    int32_t next_ = 0;
    std::mutex listenerLock_;
    std::map<int32_t, Listener> listeners_;
    int32_t nextListener_ = 0;
};

// The process-wide list.
TActivityList& Activities();

} // namespace orv
