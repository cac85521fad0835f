/*
 * Describes the first display adapter as one text made of its name, driver version and video
 * memory. With EnumDisplayDevicesA, the device's instance key under Enum in the machine registry
 * leads to its memory size and its driver's version. Otherwise the device map's Video0 entry names
 * a key that gives the adapter string and memory, and the driver file whose product version is
 * read.
 */
#include "crash_report/environment/EnvironmentCollectors_win.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/environment/EnvironmentFormat.h"
#include "crash_report/environment/EnvironmentImports_win.h"
#include "crash_report/environment/FileVersionInfo.h"

namespace scryer {
namespace {

// "\Registry\Machine\System\..." → "System\...".
std::string FromSystemPart(const std::string& registryPath)
{
    const std::string lower = LowerCase(registryPath);
    const size_t at = lower.find("\\system");
    // The match ignores case and starts at the backslash, so the result begins at "System"; a path
    // without "\system" gives "".
    return at == std::string::npos ? std::string() : registryPath.substr(at + 1);
}

uint64_t MemoryOfVideoKey(const std::string& key)
{
    // An empty key, as from a failed device map lookup, gives 0 without reading the registry.
    return key.empty() ? 0 : MachineRegistryNumber(key, "HardwareInformation.MemorySize");
}

// The first subkey's name of a key, "" when none.
std::string FirstSubkey(const std::string& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char name[256] = {};
    DWORD size = sizeof name;
    const bool found = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    // After the call, size holds the name's length without its terminator.
    return found ? std::string(name, size) : std::string();
}

std::string DeviceMapVideo0()
{
    return FromSystemPart(MachineRegistryText("Hardware\\Devicemap\\Video", "\\Device\\Video0"));
}

std::string FromDisplayDevice(const DISPLAY_DEVICEA& device)
{
    const std::string name = Trim(device.DeviceString);
    std::string version;
    uint64_t memory = 0;
    // The device's instance key: its identifier up to the last "\" names the key under Enum.
    std::string id = device.DeviceID;
    const std::string enumKey = "System\\CurrentControlSet\\Enum\\" + id;
    const std::string instance = enumKey + "\\" + FirstSubkey(enumKey);
    const std::string videoId = MachineRegistryText(instance + "\\Device Parameters", "VideoID");
    if (!videoId.empty())
        memory = MemoryOfVideoKey("System\\CurrentControlSet\\Control\\Video\\" + videoId + "\\0000");
    // When the VideoID key gives no size, the device map's Video0 key is tried.
    if (memory == 0)
        memory = MemoryOfVideoKey(DeviceMapVideo0());
    const std::string driver = MachineRegistryText(instance, "Driver");
    if (!driver.empty())
        version = MachineRegistryText("System\\CurrentControlSet\\Control\\Class\\" + driver, "DriverVersion");
    return VideoCardText(name, Trim(version), memory);
}

std::string FromDeviceMap()
{
    const std::string key = DeviceMapVideo0();
    if (key.empty())
        return {};
    // The adapter string is often stored as UTF-16 bytes: dropping the zero bytes gives the text.
    std::string name =
        ReplaceAll(MachineRegistryText(key, "HardwareInformation.AdapterString"), std::string(1, '\0'), "");
    std::string imagePath = MachineRegistryText(key, "ImagePath");
    return VideoCardText(Trim(name), ReadProductVersion(imagePath), MemoryOfVideoKey(key));
}

} // namespace

std::string VideoCardValue()
{
    const EnvironmentImportTable& api = EnvironmentImports();
    if (api.EnumDisplayDevicesA) {
        DISPLAY_DEVICEA device = {};
        device.cb = sizeof device;
        // Only device 0 is read; when it is missing, the device map is used.
        if (api.EnumDisplayDevicesA(nullptr, 0, &device, 0))
            return FromDisplayDevice(device);
    }
    return FromDeviceMap();
}

} // namespace scryer
