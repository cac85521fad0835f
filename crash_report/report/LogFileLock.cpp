/*
 * Derives a log's lock name from its full path. ASCII letters are upper-cased first, so paths
 * differing only in letter case share one lock.
 */
#include "crash_report/report/LogFileLock.h"

#include "crash_report/base/SHash.h"

namespace scryer {

std::string LogFileLockName(const std::string& fullPath)
{
    std::string upper(fullPath);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const Md5Digest digest = Md5(upper.data(), upper.size());
    static const char kHex[] = "0123456789ABCDEF";
    std::string name = "ScryerLogSLF_";
    for (uint8_t b : digest) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

} // namespace scryer
