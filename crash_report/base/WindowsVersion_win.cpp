/*
 * Reads this system's version. GetVersionExA supplies the platform, service text and product type.
 * RtlGetVersion, looked up at run time, then replaces major, minor and build on NT.
 * IsWow64Process, also looked up at run time, decides Wow64.
 */
#include "crash_report/base/WindowsVersion.h"

#include <windows.h>

namespace scryer {
namespace {

bool RunsUnderWow64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up by name rather than linked, so a kernel32 without this export leaves query null
    // and the process counts as not running under WOW64.
    const auto query = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return query && query(GetCurrentProcess(), &wow64) && wow64;
}

} // namespace

OsVersion CurrentOsVersion()
{
    OsVersion version;
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // Systems that know only the basic structure refuse the extended size. The retry asks with the
    // basic size, which leaves wProductType at 0, and that is why 0 is turned into 1 below.
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
        info = {};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)))
            return version;
    }
    version.Platform = info.dwPlatformId;
    version.Major = info.dwMajorVersion;
    version.Minor = info.dwMinorVersion;
    version.Build = info.dwBuildNumber;
    version.ServicePack = info.szCSDVersion;
    version.ProductType = info.wProductType ? info.wProductType : 1;
    // Since 8.1 GetVersionEx reports 6.2 to programs without a compatibility manifest; the kernel's
    // own call tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto rtl = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW real = {};
    real.dwOSVersionInfoSize = sizeof real;
    // Only on NT; if the call is missing or fails, the GetVersionExA figures stay.
    if (version.Platform == OsVersion::WinNT && rtl && rtl(&real) == 0) {
        version.Major = real.dwMajorVersion;
        version.Minor = real.dwMinorVersion;
        version.Build = real.dwBuildNumber;
    }
    version.Wow64 = version.Platform == OsVersion::WinNT && RunsUnderWow64();
    return version;
}

} // namespace scryer
