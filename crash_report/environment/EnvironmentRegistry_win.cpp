/*
 * Reads single values under HKEY_LOCAL_MACHINE and returns them as bounded text or as a number,
 * where any failure gives an empty string or 0. QueryValue does the two-step read that both
 * wrappers share, and each wrapper then checks the stored type and size.
 */
#include "crash_report/environment/EnvironmentCollectors_win.h"

#include "crash_report/environment/EnvironmentFormat.h"

#include <windows.h>

namespace scryer {
namespace {

bool QueryValue(const std::string& keyPath, const std::string& valueName, DWORD& type, std::string& data)
{
    std::string path = keyPath;
    // The path is opened relative to HKEY_LOCAL_MACHINE, so the leading backslash the callers
    // write is removed.
    if (!path.empty() && path[0] == '\\')
        path.erase(0, 1);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query only asks for the size; a value over 4096 bytes is treated as missing.
    bool ok = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size <= 4096;
    if (ok) {
        data.assign(size, '\0');
        ok = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
             ERROR_SUCCESS;
        // The second query rewrites size with the bytes actually stored; on failure the data is
        // emptied and false is returned.
        data.resize(ok ? size : 0);
    }
    RegCloseKey(key);
    return ok;
}

} // namespace

std::string MachineRegistryText(const std::string& keyPath, const std::string& valueName)
{
    DWORD type = 0;
    std::string data;
    if (!QueryValue(keyPath, valueName, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return BoundedRegistryText(data);
}

uint64_t MachineRegistryNumber(const std::string& keyPath, const std::string& valueName)
{
    DWORD type = 0;
    std::string data;
    if (!QueryValue(keyPath, valueName, type, data))
        return 0;
    // Current systems store the video memory as 8 bytes.
    if (data.size() == 4 && (type == REG_DWORD || type == REG_BINARY)) {
        uint32_t value = 0;
        memcpy(&value, data.data(), 4);
        return value;
    }
    if (data.size() == 8 && (type == REG_QWORD || type == REG_BINARY)) {
        uint64_t value = 0;
        memcpy(&value, data.data(), 8);
        return value;
    }
    return 0;
}

} // namespace scryer
