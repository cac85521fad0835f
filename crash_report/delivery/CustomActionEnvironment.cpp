/*
 * Builds the nine name and value pairs that a custom program reads about the exception. Only the
 * message and the report are cut to the system's limit.
 */
#include "crash_report/delivery/CustomActionEnvironment.h"

namespace scryer {

std::vector<std::pair<std::string, std::string>> CustomActionVariables(const CustomActionValues& values)
{
    return {
        {"_MainModuleName", values.mainModuleName},
        {"_MainModuleDesc", values.mainModuleDescription},
        {"_MainModuleVer", values.mainModuleVersion},
        {"_ExceptModuleName", values.exceptionModuleName},
        {"_ExceptModuleDesc", values.exceptionModuleDescription},
        {"_ExceptModuleVer", values.exceptionModuleVersion},
        {"_ExceptMsg", values.message.substr(0, kEnvironmentValueLimit)},
        {"_BugReport", values.report.substr(0, kEnvironmentValueLimit)},
        {"_LineBreak", "\r\n"},
    };
}

} // namespace scryer
