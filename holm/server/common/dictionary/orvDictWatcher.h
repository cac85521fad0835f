// The state a file watcher shares with its thread, and what the platform halves of
// orvDictPlatform (orvDictPlatform_win.cpp / orvDictPlatform_posix.cpp) give the portable part.
#pragma once

#include "holm/server/common/dictionary/orvDictPlatform.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orv {

namespace platform {
// The event that ends a watcher's wait: created with the state, signalled by Stop (null natively).
void* NewWatcherEvent();
void SignalWatcherEvent(void* event);
void CloseWatcherEvent(void* event);
// The watcher thread's body: hands each change of path's folder (natively: of the file) to the
// main thread until the state says stop.
void WatchLoop(const std::shared_ptr<TFileWatcher::State>& state, const std::string& path);
} // namespace platform

struct TFileWatcher::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> finished{false};
    std::function<void()> onChange;
    // Wakes the Win32 thread's wait; none natively, where the condition variable wakes it.
    void* stopEvent = platform::NewWatcherEvent();
    ~State() { platform::CloseWatcherEvent(stopEvent); }

    // Runs on the main thread: the event may have been cleared by Stop in the meantime.
    void Deliver()
    {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex);
            handler = onChange;
        }
        if (!handler)
            return;
        try {
            handler();
        } catch (const std::exception& e) {
            IntfMessageBox("TFileWatcher.Execute error", e.what());
        }
    }
    bool Stopping()
    {
        std::lock_guard lock(mutex);
        return stop;
    }
};

} // namespace orv
