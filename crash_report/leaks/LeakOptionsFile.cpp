/*
 * Builds the options file's path from two 8-digit hex fields, a dash and the random value's two
 * 8-digit halves.
 */
#include "crash_report/leaks/LeakOptionsFile.h"

#include <cstdio>

namespace scryer {

std::string LeakOptionsFileName(const std::string& tempFolder, uint32_t processId, uint32_t module, uint64_t random)
{
    char name[64];
    std::snprintf(name, sizeof name, "%08X%08X-%08X%08X.bin", unsigned(processId), unsigned(module),
                  unsigned(random >> 32), unsigned(random));
    std::string path = tempFolder;
    // A backslash is added only to a non-empty folder without a trailing separator; an empty
    // folder gives the bare name.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + name;
}

} // namespace scryer
