#include "server_module/orvCallStack.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#endif
#include <cerrno>

namespace orv {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

InactiveCallStackProvider g_inactive;
CallStackProvider* g_provider = &g_inactive;
// A plain mutex has a constant constructor: nothing to do at load, usable at any time.
std::mutex g_lock;

constexpr int kTries = 5;
constexpr int kClockWaitRounds = 50;

class LocalClock : public StampClock {
public:
    StampTime Now() override
    {
#ifdef _WIN32
        SYSTEMTIME t;
        GetLocalTime(&t);
        return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
#else
        timeval tv;
        gettimeofday(&tv, nullptr);
        tm t;
        localtime_r(&tv.tv_sec, &t);
        return {t.tm_year + 1900,
                t.tm_mon + 1,
                t.tm_mday,
                t.tm_hour,
                t.tm_min,
                t.tm_sec,
                static_cast<int>(tv.tv_usec / 1000)};
#endif
    }
    void Pause() override
    {
#ifdef _WIN32
        Sleep(1);
#else
        usleep(1000);
#endif
    }
};

bool MakeFolder(const std::string& path)
{
#ifdef _WIN32
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return mkdir(path.c_str(), 0777) == 0 || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
#endif
}

// Creates the folder with its missing parents.
bool MakeFolders(std::string path)
{
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    if (path.empty() || MakeFolder(path))
        return true;
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0 || path[cut - 1] == ':')
        return false;
    return MakeFolders(path.substr(0, cut)) && MakeFolder(path);
}

enum class CreateResult { Created, Taken, Failed };

// Creates the file only when no file of that name exists (atomic, also between processes).
CreateResult CreateNewFile(const std::string& path, const std::string& bytes)
{
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? CreateResult::Taken : CreateResult::Failed;
    DWORD written = 0;
    const bool ok =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(h);
    if (!ok)
        DeleteFileA(path.c_str());
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::Taken : CreateResult::Failed;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!ok)
        unlink(path.c_str());
#endif
    return ok ? CreateResult::Created : CreateResult::Failed;
}

std::string HostProgramFolder()
{
#ifdef _WIN32
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, n < MAX_PATH ? n : 0);
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
#endif
    const auto cut = exe.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

} // namespace

void SetCallStackProvider(CallStackProvider* provider)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_provider = provider ? provider : &g_inactive;
}

StampClock& SystemStampClock()
{
    static LocalClock clock;
    return clock;
}

std::string FormatCallStackStamp(const StampTime& t)
{
    char text[40];
    std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d%02d", t.day % 100, t.month % 100, t.year % 10000,
                  t.hour % 100, t.minute % 100, t.second % 100, t.millisecond % 1000);
    return text;
}

std::string CallStackLogFolder()
{
    const std::string folder = HostProgramFolder();
    return folder.empty() ? std::string() : folder + "CallStackLog" + kSeparator;
}

std::string SaveCallStackLog(const std::vector<std::string>& lines)
{
    const std::string folder = CallStackLogFolder();
    return folder.empty() ? std::string() : SaveCallStackLog(lines, folder, SystemStampClock());
}

std::string SaveCallStackLog(const std::vector<std::string>& lines, const std::string& folder, StampClock& clock)
{
    if (!MakeFolders(folder))
        return {};
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    std::string previous;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string stamp = FormatCallStackStamp(clock.Now());
        for (int round = 0; stamp == previous && round < kClockWaitRounds; ++round) {
            clock.Pause();
            stamp = FormatCallStackStamp(clock.Now());
        }
        switch (CreateNewFile(folder + stamp + ".txt", bytes)) {
        case CreateResult::Created: return stamp;
        case CreateResult::Failed: return {};
        case CreateResult::Taken: previous = stamp; break;
        }
    }
    return {};
}

std::string GetCallStackText()
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto lines = g_provider->CurrentExceptionStack();
    if (lines.empty())
        return {};
    // A log that could not be saved leaves the code empty: the caller still sees that there was one.
    return "\r\nCod. " + SaveCallStackLog(lines);
}

void FiniCallStackLog()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_provider = &g_inactive;
}

} // namespace orv
