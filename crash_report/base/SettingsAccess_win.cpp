/*
 * Backs the ini and registry accessors with the Win32 APIs. Ini calls go through the
 * private-profile functions on a path resolved by IniPath. Registry reads open the key, query the
 * value's size, read the value, and close the key once it was opened.
 */
#include "crash_report/base/SettingsAccess.h"

#include "crash_report/base/FileHelpers.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace scryer {
namespace {

constexpr DWORD kIniLimit = 2048;

std::string IniPath(const std::string& file)
{
    // A name with no backslash, slash or colon is placed in the user folder; anything else is used
    // as given.
    std::string path =
        file.find_first_of("\\/:") == std::string::npos ? IncludeTrailingBackslash(ScryerUserFolder()) + file : file;
    MakeWritablePath(path, false);
    return path;
}

} // namespace

std::string ReadIniText(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback)
{
    // One spare byte holds the terminator. The returned count excludes the terminator, so the
    // result never carries it.
    std::vector<char> value(kIniLimit + 1);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), value.data(),
                                                  static_cast<DWORD>(value.size()), IniPath(file).c_str());
    return std::string(value.data(), length);
}

bool WriteIniText(const std::string& file, const std::string& section, const std::string& key, const std::string& value)
{
    // Values longer than 2048 characters are cut, so ReadIniText, with its 2048-character limit,
    // reads back what was written.
    const std::string bounded = value.substr(0, kIniLimit);
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), bounded.c_str(), IniPath(file).c_str()) != 0;
}

std::string ReadRegistryText(uintptr_t rootKey, const std::string& keyPath, const std::string& valueName)
{
    const std::string path = !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
    HKEY key;
    if (RegOpenKeyExA(reinterpret_cast<HKEY>(rootKey), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::string text;
    // The value may grow between the size query and the read: ask again with the new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // The first query passes no buffer and only reports the type and the size in bytes. A
        // missing value or a non-string type ends the loop with an empty result.
        if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            break;
        // size+1 zero bytes leave room for a terminator even when the stored data lacks one.
        std::vector<char> buffer(size + 1, 0);
        DWORD got = size;
        const LONG result =
            RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        // ERROR_MORE_DATA means the value grew since the size query. The loop asks again, at most
        // four times in all, and then returns empty.
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            break;
        // The terminator may be missing; the buffer holds one spare zero byte.
        text.assign(buffer.data(), strnlen(buffer.data(), got < buffer.size() ? got : buffer.size() - 1));
        break;
    }
    RegCloseKey(key);
    return text;
}

} // namespace scryer
