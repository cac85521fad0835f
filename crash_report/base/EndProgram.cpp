/*
 * Builds the restart command line, removing ".vshost" through RemoveVsHost only when running from
 * a library module.
 */
#include "crash_report/base/EndProgram.h"

#include "crash_report/base/FileNameText.h"

namespace scryer {

std::string RestartCommandLine(const std::string& commandLine, bool fromLibrary)
{
    return fromLibrary ? RemoveVsHost(commandLine) : commandLine;
}

} // namespace scryer
