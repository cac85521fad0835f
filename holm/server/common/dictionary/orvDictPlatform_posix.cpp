// What the dictionaries need of POSIX: the program's folder, file stamps, a process-wide lock and
// a watcher that polls the file.
#include "holm/server/common/dictionary/orvDictPlatform.h"

#include "holm/server/common/dictionary/orvDictWatcher.h"
#include "holm/server/common/dictionary/orvSync.h"

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

namespace orv {

// readlink writes no terminator, so only its n bytes are used; when it fails, the current folder
// "." is used.
std::string ProgramDir()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? ExtractFileDir(std::string(buffer, static_cast<size_t>(n))) : std::string(".");
}

// There is no event here; Stop ends the poll through the condition variable.
void* platform::NewWatcherEvent() { return nullptr; }
void platform::SignalWatcherEvent(void*) {}
void platform::CloseWatcherEvent(void*) {}

// The file is polled every 50 ms, and the loop ends as soon as the predicate sees stop. The lock
// is released during stat and Synchronize so that Stop can take the mutex. A missing file stamps
// as size -1, so deletion and re-creation each count as a change.
void platform::WatchLoop(const std::shared_ptr<TFileWatcher::State>& state, const std::string& path)
{
    // Natively the file itself is polled; the main thread decides what a change means.
    FileStamp last = SystemDictionaryPlatform().StampOfPath(path);
    std::unique_lock lock(state->mutex);
    while (!state->wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return state->stop; })) {
        lock.unlock();
        const FileStamp now = SystemDictionaryPlatform().StampOfPath(path);
        if (!(now == last)) {
            last = now;
            Synchronize([&] { state->Deliver(); });
        }
        lock.lock();
    }
}

// The file beside the program comes first, then the name relative to the current folder; otherwise
// the library name is returned unchanged.
std::string TDictionaryPlatform::FindLibraryFile(const std::string& library)
{
    const std::string fileName = library + ".orv";
    const std::string beside = ProgramDir() + "/" + fileName;
    if (FileExists(beside))
        return beside;
    if (FileExists(fileName))
        return fileName;
    return library;
}

std::unique_ptr<Stream> TDictionaryPlatform::OpenResource(const std::string& name)
{
    (void)name;
    return nullptr;
}

// Only regular files count, so a folder with that name does not.
bool TDictionaryPlatform::FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The time is the last modification in nanoseconds; a stream that is not a HandleStream keeps time
// 0.
FileStamp TDictionaryPlatform::StampOf(Stream& opened)
{
    FileStamp stamp{opened.Size(), 0};
    if (auto* file = dynamic_cast<HandleStream*>(&opened)) {
        struct stat st;
        if (::fstat(file->GetHandle(), &st) == 0)
            stamp.time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

FileStamp TDictionaryPlatform::StampOfPath(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {
// This lock is process-wide, not machine-wide, and being recursive it can be taken again by the
// thread that holds it.
std::recursive_mutex intfMutex;
} // namespace

void TDictionaryPlatform::AcquireLock() { intfMutex.lock(); }

void TDictionaryPlatform::ReleaseLock() { intfMutex.unlock(); }

} // namespace orv
