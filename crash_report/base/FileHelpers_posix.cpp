// Native stand-ins, so that portable units built on these (log-file naming) run in native tests.
// Paths stay Windows-shaped texts; the profile folder and the computer name come from the same
// variables the Windows build falls back to ("UserProfile", "COMPUTERNAME"), which tests set.
#include "crash_report/base/FileHelpers.h"

#include "crash_report/base/EnvironmentValue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace scryer {

std::string UserProfileFolder()
{
    const std::string profile = EnvironmentValue("UserProfile");
    return profile.empty() ? "\\" : profile;
}

std::string ScryerUserFolder() { return IncludeTrailingBackslash(UserProfileFolder()) + "ScryerLog"; }

bool IsVistaOrLater() { return true; }

bool CanWriteFile(const std::string& path)
{
    if (access(path.c_str(), F_OK) == 0)
        return access(path.c_str(), W_OK) == 0;
    // A missing file is never created and removed under its own name (another process may create it
    // meanwhile); a private sibling tells whether the folder takes files.
    static std::atomic<unsigned> serial{0};
    const std::string probe = path + "." + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool CanReadFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool FolderExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeWritablePath(std::string& path, bool, bool forReading)
{
    return forReading ? CanReadFile(path) : CanWriteFile(path);
}

orv::DateTime FileDateTime(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    std::tm local;
    localtime_r(&info.st_mtime, &local);
    return orv::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           orv::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

std::string LongFileName(const std::string& path) { return path; }

std::string ModuleFileName(uintptr_t)
{
    char name[4096];
    const ssize_t length = readlink("/proc/self/exe", name, sizeof name);
    return length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
}

std::string TempFolder()
{
    const char* temp = std::getenv("TMPDIR");
    return IncludeTrailingBackslash(temp && *temp ? temp : "/tmp");
}

bool CreatePrivateFolder(const std::string& folder)
{
    struct stat info;
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    // An existing folder is used only when it is ours and no one else can write to it.
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace scryer
