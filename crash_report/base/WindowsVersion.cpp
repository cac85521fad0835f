/*
 * Turns an OsVersion into the names a report shows. The platform field picks either the 9x table
 * or the NT table, and that table maps minor, major, build and product type to an edition.
 * WindowsBuildText and the three predicates read the same fields directly.
 */
#include "crash_report/base/WindowsVersion.h"

#include "holm/server/common/runtime/orvSysUtils.h"

namespace scryer {
namespace {

std::string Win9xEdition(const OsVersion& v)
{
    const std::string letter = orv::Trim(v.ServicePack);
    // On 9x, a minor below 10 is 95, below 90 is 98, and 90 is ME. The trimmed service letter
    // tells OSR 2 and SE apart. Any other minor gives an empty edition.
    if (v.Minor < 10)
        return letter == "B" ? "95 OSR 2" : "95";
    if (v.Minor < 90)
        return letter == "A" ? "98 SE" : "98";
    if (v.Minor == 90)
        return "ME";
    return "";
}

std::string NtEdition(const OsVersion& v)
{
    // Product types 2 and 3 both count as server.
    const bool server = v.ProductType != 1;
    switch (v.Major) {
    case 4: return "NT 4.0";
    case 5:
        if (v.Minor == 0)
            return "2000";
        if (v.Minor == 1)
            return "XP";
        return v.Wow64 ? "XP" : "2003";
    case 6:
        switch (v.Minor) {
        case 1: return server ? "Server 2008 R2" : "7";
        case 2: return server ? "Server 2012" : "8";
        case 3: return server ? "Server 2012 R2" : "8.1";
        default: return server ? "Server 2008" : "Vista";
        }
    case 10:
        // Within major 10, only the build separates editions: a workstation at build 19045 gives
        // 10 and at 22000 or above gives 11, while a server at 17763 gives Server 2019.
        if (server)
            return v.Build >= 20348 ? "Server 2022" : v.Build >= 17763 ? "Server 2019" : "Server 2016";
        return v.Build >= 22000 ? "11" : "10";
    default: return "";
    }
}

} // namespace

std::string WindowsVersionText(const OsVersion& v)
{
    std::string text = "Microsoft Windows ";
    if (v.Platform == OsVersion::Win9x)
        return text + Win9xEdition(v);
    if (v.Platform == OsVersion::WinNT) {
        text += NtEdition(v);
        if (v.Wow64)
            text += " (64 bit)";
    }
    return text;
}

std::string WindowsBuildText(const OsVersion& v)
{
    // On 9x the code keeps only the low 16 bits of the build field, so 0x040A0950 becomes 2384.
    return std::to_string(v.Platform == OsVersion::Win9x ? v.Build & 0xFFFF : v.Build);
}

bool IsWin95(const OsVersion& v) { return v.Platform == OsVersion::Win9x && v.Minor < 10; }
bool IsWinNT4(const OsVersion& v) { return v.Platform == OsVersion::WinNT && v.Major < 5; }
// True for any NT major above 5, so 7, 8 and 10 count as well.
bool IsWinVista(const OsVersion& v) { return v.Platform == OsVersion::WinNT && v.Major > 5; }

} // namespace scryer
