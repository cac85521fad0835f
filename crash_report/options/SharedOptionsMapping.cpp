/*
 * Builds the name of the shared options mapping from a process id and a module handle.
 */
#include "crash_report/options/SharedOptionsMapping.h"

#include <cstdio>

namespace scryer {

std::string SharedOptionsMappingName(uint32_t processId, uint32_t moduleHandle)
{
    // Sixteen hex digits plus the terminator; process 0x1A2B and handle 0x10000000 give
    // "00001A2B10000000".
    char name[17];
    std::snprintf(name, sizeof name, "%08X%08X", static_cast<unsigned>(processId), static_cast<unsigned>(moduleHandle));
    return name;
}

} // namespace scryer
