// The Windows version as reports name it ("Microsoft Windows XP (64 bit)").
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

struct OsVersion {
    enum : uint32_t { Win9x = 1, WinNT = 2 };
    uint32_t Platform = 0;
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Build = 0;
    std::string ServicePack; // the service text (9x: "A", "B", ...)
    uint8_t ProductType = 1; // 1 workstation, 2 domain controller, 3 server
    bool Wow64 = false;      // a 32-bit process on 64-bit Windows
};

// This system's version (the true one, not the compatibility figure).
OsVersion CurrentOsVersion();

std::string WindowsVersionText(const OsVersion& version);
std::string WindowsBuildText(const OsVersion& version);
bool IsWin95(const OsVersion& version);
bool IsWinNT4(const OsVersion& version);
bool IsWinVista(const OsVersion& version);

inline std::string WindowsVersionText() { return WindowsVersionText(CurrentOsVersion()); }
inline std::string WindowsBuildText() { return WindowsBuildText(CurrentOsVersion()); }

} // namespace scryer
