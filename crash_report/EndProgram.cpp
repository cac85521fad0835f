/*
 * When called from a library, returns the command line with every ".vshost" removed; otherwise it
 * is returned unchanged.
 */
#include "crash_report/EndProgram.h"

namespace scryer {

std::string RestartCommandLine(const std::string& commandLine, bool fromLibrary) {
    if (!fromLibrary)
        return commandLine;
    static const std::string kHost = ".vshost";
    std::string line = commandLine;
    // The search resumes at the same index after each erase, so adjacent occurrences are removed
    // as well.
    for (size_t at = line.find(kHost); at != std::string::npos; at = line.find(kHost, at))
        line.erase(at, kHost.size());
    return line;
}

} // namespace scryer
