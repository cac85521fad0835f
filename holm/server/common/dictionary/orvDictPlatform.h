// What the dictionaries need of the operating system: finding a library's file, its ORVFILE
// resource, opening it with writers kept out, its size and time stamp, the machine-wide lock and
// a watcher of its folder. Tests replace pieces by deriving.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orv {

struct FileStamp {
    int64_t size = -1;
    int64_t time = 0; // last write, in the system's units
    bool operator==(const FileStamp&) const = default;
};

// Watches a file's folder (not its subfolders: names and last writes) on its own thread and
// hands each change to the main thread (Synchronize); the main thread runs onChange.
class TFileWatcher {
public:
    TFileWatcher(std::string path, std::function<void()> onChange);
    ~TFileWatcher();
    TFileWatcher(const TFileWatcher&) = delete;
    TFileWatcher& operator=(const TFileWatcher&) = delete;

    const std::string& Path() const { return path_; }
    // Clears the change event, asks the thread to end and waits up to 5 s, serving the main
    // thread's calls meanwhile; a thread still running then is left to end on its own.
    void Stop();

    struct State;

private:
    std::string path_;
    std::shared_ptr<State> state_;
};

class TDictionaryPlatform {
public:
    virtual ~TDictionaryPlatform() = default;

    // <program folder>/LIB.orv when it exists, else the search path's LIB.orv, else library.
    virtual std::string FindLibraryFile(const std::string& library);
    // The ORVFILE resource of that (upper-case) name in the program, or null.
    virtual std::unique_ptr<Stream> OpenResource(const std::string& name);
    virtual bool FileExists(const std::string& path);
    // Opens for reading with write access denied to others; raises on failure.
    virtual std::unique_ptr<Stream> OpenFile(const std::string& path);
    // Size and time stamp of an opened stream (a resource has time 0).
    virtual FileStamp StampOf(Stream& opened);
    // Size and time stamp of a file by name (size -1 when it cannot be read).
    virtual FileStamp StampOfPath(const std::string& path);
    // "ORV_INTF_MUTEX_1.1": waits without limit (an abandoned mutex counts as taken).
    virtual void AcquireLock();
    virtual void ReleaseLock();
    // A watcher for path, or null when there is no folder to watch.
    virtual std::unique_ptr<TFileWatcher> StartWatcher(const std::string& path, std::function<void()> onChange);
};

// The operating system's implementation.
TDictionaryPlatform& SystemDictionaryPlatform();

// Name helpers: the folder (with no trailing separator), and the base name (no folder, no
// extension).
std::string ExtractFileDir(const std::string& path);
std::string ExtractBaseName(const std::string& path);
// The running program's folder.
std::string ProgramDir();

} // namespace orv
