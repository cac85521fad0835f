#include "crash_report/base/FileHelpers.h"

#include "crash_report/base/EnvironmentValue.h"
#include "crash_report/base/WindowsVersion.h"

#include <windows.h>

#include <string>
#include <vector>

namespace scryer {
namespace {

bool EnsureFolder(const std::string& folder)
{
    return FolderExists(folder) || CreateDirectoryA(folder.c_str(), nullptr) || FolderExists(folder);
}

} // namespace

std::string UserProfileFolder()
{
    using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    if (HMODULE shfolder = LoadLibraryA("shfolder.dll")) {
        const auto query =
            reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(GetProcAddress(shfolder, "SHGetFolderPathA")));
        char folder[MAX_PATH] = {};
        const bool ok = query && query(nullptr, 0x0028 /* CSIDL_PROFILE */, nullptr, 0, folder) == S_OK && folder[0];
        FreeLibrary(shfolder);
        if (ok)
            return folder;
    }
    const std::string profile = EnvironmentValue("UserProfile");
    return profile.empty() ? "\\" : profile;
}

std::string ScryerUserFolder()
{
    const OsVersion version = CurrentOsVersion();
    if (version.Platform == OsVersion::Win9x) {
        char folder[MAX_PATH] = {};
        const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
        return std::string(folder, length < MAX_PATH ? length : 0);
    }
    return IncludeTrailingBackslash(UserProfileFolder()) + "ScryerLog";
}

bool IsVistaOrLater() { return IsWinVista(CurrentOsVersion()); }

bool CanWriteFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    // A file another program holds without sharing is in a writable place all the same: its
    // writer waits or reports the failure rather than writing somewhere else.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return true;
    if (error != ERROR_FILE_NOT_FOUND)
        return false;
    // A missing file is never created and removed under its own name: another process may create
    // it meanwhile, and its content would be deleted. A private sibling tells whether the folder
    // takes files.
    const std::string probe =
        path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetCurrentThreadId()) + ".probe";
    file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool CanReadFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool FolderExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeWritablePath(std::string& path, bool perProgram, bool forReading)
{
    const auto usable = [forReading](const std::string& p) { return forReading ? CanReadFile(p) : CanWriteFile(p); };
    if (usable(path))
        return true;
    std::string folder = IncludeTrailingBackslash(UserProfileFolder()) + "ScryerLog";
    if (!EnsureFolder(folder))
        return false;
    if (perProgram) {
        folder += "\\" + ChangeFileExt(ExtractFileName(ModuleFileName(0)), "");
        if (!EnsureFolder(folder))
            return false;
    }
    const std::string moved = folder + "\\" + ExtractFileName(path);
    if (!usable(moved))
        return false;
    path = moved;
    return true;
}

orv::DateTime FileDateTime(const std::string& path)
{
    // The file's own attributes, not a search of its folder: a report asks this for every module,
    // and a search reads a folder of hundreds of files (system32) each time.
    WIN32_FILE_ATTRIBUTE_DATA found;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &found))
        return 0;
    FILETIME local;
    SYSTEMTIME t;
    if (!FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t))
        return 0;
    return orv::EncodeDate(t.wYear, t.wMonth, t.wDay) + orv::EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

std::string LongFileName(const std::string& path)
{
    if (path.find('~') == std::string::npos)
        return path;
    // The fixed start: "C:" or "\\server\share"; everything after it goes component by component.
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        start = 2;
    } else if (path.rfind("\\\\", 0) == 0) {
        const size_t share = path.find('\\', 2);
        start = share == std::string::npos ? path.size() : path.find('\\', share + 1);
        if (start == std::string::npos)
            return path;
    }
    std::string result = path.substr(0, start);
    size_t at = start;
    while (at < path.size()) {
        if (path[at] == '\\') {
            result += '\\';
            ++at;
            continue;
        }
        const size_t end = std::min(path.find('\\', at), path.size());
        const std::string component = path.substr(at, end - at);
        WIN32_FIND_DATAA found;
        HANDLE search = component.find_first_of("*?") == std::string::npos
                            ? FindFirstFileA((result + component).c_str(), &found)
                            : INVALID_HANDLE_VALUE;
        if (search == INVALID_HANDLE_VALUE)
            return result + path.substr(at);
        FindClose(search);
        result += found.cFileName;
        at = end;
    }
    return result;
}

std::string ModuleFileName(uintptr_t module)
{
    std::vector<char> name(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(reinterpret_cast<HMODULE>(module), name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size())
            return LongFileName(CutNativePrefix(std::string(name.data(), length)));
        name.resize(name.size() * 2);
    }
}

std::string TempFolder()
{
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    return std::string(folder, length <= MAX_PATH ? length : 0);
}

bool CreatePrivateFolder(const std::string& folder)
{
    if (CreateDirectoryA(folder.c_str(), nullptr))
        return true;
    // An existing folder is used only when it is a real folder, not a link planted in its place.
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace scryer
