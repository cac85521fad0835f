/*
 * Keeps one call-stack provider behind a mutex and turns the stack of the exception being handled
 * into a log file: GetCallStackText asks the provider for lines, SaveCallStackLog writes them
 * under a clock-stamp name in the log folder, and the stamp is the reference the caller reports.
 * The inactive provider is in place before SetCallStackProvider and after FiniCallStackLog, so
 * then no file is written.
 */
#include "server_module/orvCallStack.h"

#include <cstdio>
#include <mutex>

namespace orv {
namespace {

InactiveCallStackProvider g_inactive;
CallStackProvider* g_provider = &g_inactive;
// A plain mutex has a constant constructor: nothing to do at load, usable at any time.
std::mutex g_lock;

constexpr int kTries = 5;
constexpr int kClockWaitRounds = 50;

class LocalClock : public StampClock {
public:
    StampTime Now() override { return platform::LocalTime(); }
    void Pause() override { platform::PauseAboutAMillisecond(); }
};

// Creates the folder with its missing parents.
bool MakeFolders(std::string path)
{
    // Trailing separators are dropped, but a lone "/" stays so the root does not become empty.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    if (path.empty() || platform::MakeFolder(path))
        return true;
    const auto cut = path.find_last_of("\\/");
    // A bare name, a root child like "/x" or a drive child like "C:\x" has no parent to make, so
    // it fails.
    if (cut == std::string::npos || cut == 0 || path[cut - 1] == ':')
        return false;
    // Parents first: "a/b/c" with none existing makes a, then a/b, then a/b/c.
    return MakeFolders(path.substr(0, cut)) && platform::MakeFolder(path);
}

// The host program's folder with its separator at the end, "" when unknown.
std::string HostProgramFolder()
{
    const std::string exe = platform::HostProgramPath();
    const auto cut = exe.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

} // namespace

void SetCallStackProvider(CallStackProvider* provider)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // nullptr falls back to the inactive provider, so g_provider is never null.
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
    // The host folder's own last separator is repeated after the folder name.
    return folder.empty() ? std::string() : folder + "CallStackLog" + folder.back(); // the system's separator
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
        // Waits up to 50 pauses for a stamp different from the one just taken; if the clock never
        // moves, the same stamp is tried again and uses up a try.
        for (int round = 0; stamp == previous && round < kClockWaitRounds; ++round) {
            clock.Pause();
            stamp = FormatCallStackStamp(clock.Now());
        }
        // Only a taken name moves on to another stamp; a failure gives up at once.
        switch (platform::CreateNewFile(folder + stamp + ".txt", bytes)) {
        case platform::CreateResult::Created: return stamp;
        case platform::CreateResult::Failed: return {};
        case platform::CreateResult::Taken: previous = stamp; break;
        }
    }
    return {};
}

std::string GetCallStackText()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The lock is held through the save, so failing calls write one at a time and the provider
    // cannot be swapped meanwhile.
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
