#include "holm/server/common/dictionary/orvDictPlatform.h"

#include "holm/server/common/dictionary/orvSync.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv {

// --- Names ----------------------------------------------------------------------------------

namespace {
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/:"); }
}

std::string ExtractFileDir(const std::string& path)
{
    const size_t sep = LastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string ExtractBaseName(const std::string& path)
{
    const size_t sep = LastSeparator(path);
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ProgramDir()
{
#ifdef _WIN32
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return ExtractFileDir(std::string(buffer, n));
#else
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? ExtractFileDir(std::string(buffer, static_cast<size_t>(n))) : std::string(".");
#endif
}

// --- Watcher --------------------------------------------------------------------------------

struct TFileWatcher::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> finished{false};
    std::function<void()> onChange;
#ifdef _WIN32
    HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~State() { CloseHandle(stopEvent); }
#endif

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

namespace {

void WatchLoop(const std::shared_ptr<TFileWatcher::State>& state, const std::string& path)
{
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    HANDLE change = FindFirstChangeNotificationA(ExtractFileDir(path).c_str(), FALSE,
                                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE)
        return; // nothing to watch; never spin
    HANDLE handles[2] = {state->stopEvent, change};
    while (!state->Stopping()) {
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 + 1 || state->Stopping())
            break;
        Synchronize([&] { state->Deliver(); });
        if (!FindNextChangeNotification(change))
            break;
    }
    FindCloseChangeNotification(change);
#else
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
#endif
}

} // namespace

TFileWatcher::TFileWatcher(std::string path, std::function<void()> onChange)
    : path_(std::move(path)), state_(std::make_shared<State>())
{
    InitMainThreadSync(); // the thread that starts watching serves the changes
    state_->onChange = std::move(onChange);
    std::thread([state = state_, path = path_] {
        try {
            WatchLoop(state, path);
        } catch (...) {
        }
        state->finished = true;
    }).detach();
}

TFileWatcher::~TFileWatcher() { Stop(); }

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
#ifdef _WIN32
    SetEvent(state_->stopEvent);
#endif
    // The thread keeps the shared state; one that outlives the wait ends on its own later.
    WaitServingSync([s = state_] { return s->finished.load(); }, 5000);
}

// --- The system's implementation ------------------------------------------------------------

std::string TDictionaryPlatform::FindLibraryFile(const std::string& library)
{
    const std::string fileName = library + ".orv";
#ifdef _WIN32
    const std::string beside = ProgramDir() + "\\" + fileName;
    if (FileExists(beside))
        return beside;
    char found[MAX_PATH];
    char* filePart = nullptr;
    const DWORD n = SearchPathA(nullptr, fileName.c_str(), nullptr, MAX_PATH, found, &filePart);
    if (n > 0 && n < MAX_PATH)
        return std::string(found, n);
#else
    const std::string beside = ProgramDir() + "/" + fileName;
    if (FileExists(beside))
        return beside;
    if (FileExists(fileName))
        return fileName;
#endif
    return library;
}

std::unique_ptr<Stream> TDictionaryPlatform::OpenResource(const std::string& name)
{
#ifdef _WIN32
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name.c_str(), "ORVFILE");
    if (!info)
        return nullptr;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return nullptr;
    return std::make_unique<MemoryStream>(
        std::string_view(static_cast<const char*>(bytes), SizeofResource(module, info)));
#else
    (void)name;
    return nullptr;
#endif
}

bool TDictionaryPlatform::FileExists(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

std::unique_ptr<Stream> TDictionaryPlatform::OpenFile(const std::string& path)
{
    return std::make_unique<FileStream>(path, fmOpenRead | fmShareDenyWrite);
}

FileStamp TDictionaryPlatform::StampOf(Stream& opened)
{
    FileStamp stamp{opened.Size(), 0};
#ifdef _WIN32
    if (auto* file = dynamic_cast<HandleStream*>(&opened)) {
        FILETIME written;
        if (GetFileTime(file->GetHandle(), nullptr, nullptr, &written))
            stamp.time = (static_cast<int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    }
#else
    if (auto* file = dynamic_cast<HandleStream*>(&opened)) {
        struct stat st;
        if (::fstat(file->GetHandle(), &st) == 0)
            stamp.time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
#endif
    return stamp;
}

FileStamp TDictionaryPlatform::StampOfPath(const std::string& path)
{
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return {};
    return {(static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
#else
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
#endif
}

namespace {
#ifdef _WIN32
HANDLE IntfMutex()
{
    static HANDLE mutex = CreateMutexA(nullptr, FALSE, "ORV_INTF_MUTEX_1.1");
    return mutex;
}
#else
std::recursive_mutex intfMutex;
#endif
} // namespace

void TDictionaryPlatform::AcquireLock()
{
#ifdef _WIN32
    // WAIT_ABANDONED: the previous owner died; the mutex is ours all the same.
    WaitForSingleObject(IntfMutex(), INFINITE);
#else
    intfMutex.lock();
#endif
}

void TDictionaryPlatform::ReleaseLock()
{
#ifdef _WIN32
    ReleaseMutex(IntfMutex());
#else
    intfMutex.unlock();
#endif
}

std::unique_ptr<TFileWatcher> TDictionaryPlatform::StartWatcher(const std::string& path, std::function<void()> onChange)
{
    if (ExtractFileDir(path).empty() || !FileExists(path))
        return nullptr; // a resource-only dictionary: no folder to watch
    return std::make_unique<TFileWatcher>(path, std::move(onChange));
}

TDictionaryPlatform& SystemDictionaryPlatform()
{
    static TDictionaryPlatform platform;
    return platform;
}

} // namespace orv
