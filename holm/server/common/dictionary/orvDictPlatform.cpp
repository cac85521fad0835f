/*
 * Holds the portable half of the dictionary platform: path-name helpers, the file watcher's
 * lifetime, opening files and the shared system instance. The watcher's constructor starts a
 * detached thread running platform::WatchLoop, and that thread owns a copy of the shared State.
 * Stop sets the stop flag under the mutex and wakes the thread through both the condition variable
 * and the stop event. It then waits while serving main-thread calls, and a thread still busy after
 * the wait is left to end alone.
 */
#include "holm/server/common/dictionary/orvDictPlatform.h"

#include "holm/server/common/dictionary/orvDictWatcher.h"
#include "holm/server/common/dictionary/orvSync.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <thread>

namespace orv {

// --- Names ----------------------------------------------------------------------------------

namespace {
// ':' counts as a separator, so in "C:a.orv" the folder is "C".
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/:"); }
} // namespace

// "dir/a.orv" gives "dir"; a bare "a.orv" gives an empty string.
std::string ExtractFileDir(const std::string& path)
{
    const size_t sep = LastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

// Only the last dot is cut: "dir/a.b.orv" gives "a.b".
std::string ExtractBaseName(const std::string& path)
{
    const size_t sep = LastSeparator(path);
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// --- Watcher --------------------------------------------------------------------------------

TFileWatcher::TFileWatcher(std::string path, std::function<void()> onChange)
    : path_(std::move(path)), state_(std::make_shared<State>())
{
    InitMainThreadSync(); // the thread that starts watching serves the changes
    state_->onChange = std::move(onChange);
    // The thread holds its own reference to the state, so the state outlives this object. An
    // exception from the loop is swallowed, and finished is set either way.
    std::thread([state = state_, path = path_] {
        try {
            platform::WatchLoop(state, path);
        } catch (...) {
        }
        state->finished = true;
    }).detach();
}

TFileWatcher::~TFileWatcher() { Stop(); }

// A second call, including the one from the destructor, returns at the flag. Clearing onChange
// under the lock makes a Deliver already queued find no handler.
void TFileWatcher::Stop()
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stop)
            return;
        state_->onChange = nullptr;
        state_->stop = true;
    }
    state_->wake.notify_all();
    platform::SignalWatcherEvent(state_->stopEvent);
    // The thread keeps the shared state; one that outlives the wait ends on its own later.
    WaitServingSync([s = state_] { return s->finished.load(); }, 5000);
}

// --- The system's implementation ------------------------------------------------------------

std::unique_ptr<Stream> TDictionaryPlatform::OpenFile(const std::string& path)
{
    return std::make_unique<FileStream>(path, fmOpenRead | fmShareDenyWrite);
}

// With no folder in the path or no file on disk, no watcher is made.
std::unique_ptr<TFileWatcher> TDictionaryPlatform::StartWatcher(const std::string& path, std::function<void()> onChange)
{
    if (ExtractFileDir(path).empty() || !FileExists(path))
        return nullptr; // a resource-only dictionary: no folder to watch
    return std::make_unique<TFileWatcher>(path, std::move(onChange));
}

TDictionaryPlatform& SystemDictionaryPlatform()
{
    // The instance is built on the first call and shared by every caller.
    static TDictionaryPlatform platform;
    return platform;
}

} // namespace orv
