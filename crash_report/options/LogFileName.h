// Where a module's report log goes.
#pragma once

#include <string>

namespace scryer {

// The facts of the machine the log path depends on.
struct LogFileContext {
    std::string profileFolder; // the user's profile folder ("\" when unknown)
    std::string computerName;  // raw; made file-safe where it is used
    bool perUserFolder = true; // Windows NT above major 5: logs go below the profile folder
};

// A `logFolder` ending in ".slf" is the path itself. Otherwise the folder is `logFolder`, else
// the profile folder + "\ScryerLog" (per-user systems), else the folder of `moduleFile`; then the
// file name of `moduleFile`.
std::string LogFileName(const std::string& logFolder, const std::string& moduleFile, const LogFileContext& context);

// `moduleFile` with the extension ".slf", through LogFileName; with `withComputerName`, "_" and
// the file-safe computer name go before the extension of the result.
std::string DefaultLogFileName(const std::string& logFolder, const std::string& moduleFile, bool withComputerName,
                               const LogFileContext& context);

// The context of this machine: the user's profile folder and the computer name as the system gives
// them, and logs per user from Windows Vista on. A seam: a test installs a source of its own.
using LogFileContextSource = LogFileContext (*)();
void SetLogFileContextSource(LogFileContextSource source);
LogFileContext CurrentLogFileContext();

} // namespace scryer
