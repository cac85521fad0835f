/*
 * Turns process and module facts into the short texts of the lists: priority names, thread counts,
 * sizes in kilobytes, version families and the folders of paths. Each function works on its
 * arguments alone.
 */
#include "crash_report/environment/ProcessTexts.h"

namespace scryer {

std::string PriorityName(uint32_t priorityClass)
{
    switch (priorityClass) {
    // The cases are the Windows priority class flags; Low stands for the idle class.
    case 32: return "Normal";
    case 64: return "Low";
    case 128: return "High";
    case 256: return "Real-Time";
    case 0x4000: return "Below-Normal";
    case 0x8000: return "Above-Normal";
    default: return {};
    }
}

uint32_t PriorityClassOfBasePriority(int32_t basePriority)
{
    // Ranges map onto classes: below 6 is Low (negatives too), 6–7 is Below-Normal, 8–9 is Normal,
    // 10–12 is Above-Normal, 13–23 is High, and above 23 is Real-Time. 0 stays unknown.
    if (basePriority == 0)
        return 0;
    if (basePriority < 6)
        return 64;
    if (basePriority < 8)
        return 0x4000;
    if (basePriority < 10)
        return 32;
    if (basePriority < 13)
        return 0x8000;
    if (basePriority > 23)
        return 256;
    return 128;
}

std::string ThreadCountText(uint32_t threads) { return threads == 0 ? "??" : std::to_string(threads); }

std::string SizeKbText(uint32_t bytes)
{
    if (bytes == 0)
        return {};
    // The value is widened first so that adding 512 cannot wrap. 1536 bytes gives (1536+512)/1024
    // = 2, so "2 Kb", and 511 bytes gives "0 Kb".
    return std::to_string((static_cast<uint64_t>(bytes) + 512) / 1024) + " Kb";
}

std::string VersionFamily(const std::string& version)
{
    const size_t first = version.find('.');
    if (first == std::string::npos)
        return version;
    const size_t second = version.find('.', first + 1);
    if (second == std::string::npos)
        return version;
    // For "6.0.14" the second point is at 3, giving "6.0." plus "x".
    return version.substr(0, second + 1) + "x";
}

std::string FolderOfPath(const std::string& path)
{
    std::string text = path.compare(0, 4, "\\??\\") == 0 ? path.substr(4) : path;
    const size_t slash = text.find_last_of("\\:");
    if (slash == std::string::npos)
        return {};
    if (text[slash] == ':')
        return text.substr(0, slash + 1);
    // Keep the backslash right after a drive letter: "C:\".
    if (slash == 2 && text[1] == ':')
        return text.substr(0, 3);
    return text.substr(0, slash);
}

} // namespace scryer
