/*
 * Reads the names through Win32 calls and the registry, giving empty text when a call fails.
 */
#include "crash_report/base/SystemNames.h"

#include "crash_report/base/SettingsAccess.h"

#include <windows.h>

namespace scryer {

std::string ComputerNameText()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    // On success size holds the length without the terminator, so exactly the name is taken.
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

std::string UserNameText()
{
    char name[257];
    DWORD size = sizeof name;
    // A size of 0 would leave nothing to drop the terminator from, so it counts as failure.
    if (!GetUserNameA(name, &size) || size == 0)
        return {};
    return std::string(name, size - 1); // size counts the terminator
}

std::string RegisteredOwnerText()
{
    const auto machine = reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE);
    // Three registry places are tried in order, and the first non-empty value wins. The paths
    // start with a backslash, which ReadRegistryText drops.
    std::string owner =
        ReadRegistryText(machine, "\\SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION", "RegisteredOwner");
    if (owner.empty())
        owner = ReadRegistryText(machine, "\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION", "RegisteredOwner");
    if (owner.empty())
        owner = ReadRegistryText(machine, "\\SOFTWARE\\MICROSOFT\\MS SETUP (ACME)\\USER INFO", "DefName");
    return owner;
}

} // namespace scryer
