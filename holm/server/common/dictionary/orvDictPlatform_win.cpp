// What the dictionaries need of Win32: the program's folder and the search path, the ORVFILE
// resource, file stamps, the machine-wide mutex and folder change notifications.
#include "holm/server/common/dictionary/orvDictPlatform.h"

#include "holm/server/common/dictionary/orvDictWatcher.h"
#include "holm/server/common/dictionary/orvSync.h"
#include "holm/server/common/runtime/orvScopedHandle_win.h"

#include <windows.h>

namespace orv {

// When GetModuleFileNameA fails, n is 0 and the folder is empty.
std::string ProgramDir()
{
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return ExtractFileDir(std::string(buffer, n));
}

// The event is manual-reset and starts unsignalled; once Stop sets it, it stays set, so every
// later wait returns at once.
void* platform::NewWatcherEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
void platform::SignalWatcherEvent(void* event) { SetEvent(event); }
void platform::CloseWatcherEvent(void* event) { CloseHandle(event); }

// The thread runs at idle priority and waits on the stop event and the folder notification
// together. Any result other than a change, whether stop or a failure, ends the loop. After each
// delivery FindNextChangeNotification re-arms the notification, and a failure there ends the loop
// too.
void platform::WatchLoop(const std::shared_ptr<TFileWatcher::State>& state, const std::string& path)
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    // Only the folder itself is watched, with subfolders excluded, and only for file-name and
    // last-write changes.
    ChangeNotificationHandle change(FindFirstChangeNotificationA(
        ExtractFileDir(path).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE));
    if (!change)
        return; // nothing to watch; never spin
    // The stop event comes first, so WAIT_OBJECT_0 means stop and WAIT_OBJECT_0 + 1 means a
    // change.
    HANDLE handles[2] = {state->stopEvent, change.Get()};
    while (!state->Stopping()) {
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 + 1 || state->Stopping())
            break;
        Synchronize([&] { state->Deliver(); });
        if (!FindNextChangeNotification(change.Get()))
            break;
    }
}

// The file beside the program comes first, then the system search path.
std::string TDictionaryPlatform::FindLibraryFile(const std::string& library)
{
    const std::string fileName = library + ".orv";
    const std::string beside = ProgramDir() + "\\" + fileName;
    if (FileExists(beside))
        return beside;
    char found[MAX_PATH];
    char* filePart = nullptr;
    // SearchPathA returns the length without the terminator when the path fits, or the size it
    // needs when it does not, so an n of MAX_PATH or more falls back to the library name.
    const DWORD n = SearchPathA(nullptr, fileName.c_str(), nullptr, MAX_PATH, found, &filePart);
    if (n > 0 && n < MAX_PATH)
        return std::string(found, n);
    return library;
}

std::unique_ptr<Stream> TDictionaryPlatform::OpenResource(const std::string& name)
{
    HMODULE module = GetModuleHandleA(nullptr);
    // The resource is looked up in the running program's module under the type "ORVFILE".
    HRSRC info = FindResourceA(module, name.c_str(), "ORVFILE");
    if (!info)
        return nullptr;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return nullptr;
    return std::make_unique<MemoryStream>(
        std::string_view(static_cast<const char*>(bytes), SizeofResource(module, info)));
}

bool TDictionaryPlatform::FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Directories are rejected, like a missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The FILETIME halves are joined into one 64-bit count, in 100-nanosecond units; a stream that is
// not a HandleStream keeps time 0.
FileStamp TDictionaryPlatform::StampOf(Stream& opened)
{
    FileStamp stamp{opened.Size(), 0};
    if (auto* file = dynamic_cast<HandleStream*>(&opened)) {
        FILETIME written;
        if (GetFileTime(file->GetHandle(), nullptr, nullptr, &written))
            stamp.time = (static_cast<int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    }
    return stamp;
}

FileStamp TDictionaryPlatform::StampOfPath(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return {};
    // The size and last-write time are each joined from high and low 32-bit halves.
    return {(static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
}

namespace {
// The named mutex is created or opened once, on the first call, and every process using the same
// name shares it.
HANDLE IntfMutex()
{
    static HANDLE mutex = CreateMutexA(nullptr, FALSE, "ORV_INTF_MUTEX_1.1");
    return mutex;
}
} // namespace

void TDictionaryPlatform::AcquireLock()
{
    // WAIT_ABANDONED: the previous owner died; the mutex is ours all the same.
    WaitForSingleObject(IntfMutex(), INFINITE);
}

// ReleaseMutex only works from the thread that acquired the mutex, so both calls must be made from
// one thread.
void TDictionaryPlatform::ReleaseLock() { ReleaseMutex(IntfMutex()); }

} // namespace orv
