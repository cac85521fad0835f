/*
 * Builds the path of a module's report log from a log folder setting, the module file and facts
 * about the machine. The facts come through a replaceable source, which by default reads the
 * system once and caches the result.
 */
#include "crash_report/options/LogFileName.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/SystemNames.h"
#include "crash_report/base/TextHelpers.h"

#include <atomic>

namespace scryer {

namespace {

// Asked of the system once: none of it changes while the process runs, and the profile folder
// comes from the shell, which is loaded (and let go) to tell it.
LogFileContext SystemLogFileContext()
{
    // A function-local static is initialised once, even when first calls run at the same time, so
    // every later call returns a copy of the same facts.
    static const LogFileContext context = [] {
        LogFileContext facts;
        facts.profileFolder = UserProfileFolder();
        facts.computerName = ComputerNameText();
        facts.perUserFolder = IsVistaOrLater();
        return facts;
    }();
    return context;
}

std::atomic<LogFileContextSource> contextSource{&SystemLogFileContext};

} // namespace

std::string LogFileName(const std::string& logFolder, const std::string& moduleFile, const LogFileContext& context)
{
    // The extension check ignores case, so "C:\Logs\App.SLF" is returned unchanged.
    if (LowerCase(ExtractFileExt(logFolder)) == ".slf")
        return logFolder;
    std::string folder;
    if (!logFolder.empty())
        folder = logFolder;
    else if (context.perUserFolder)
        folder = IncludeTrailingBackslash(context.profileFolder) + "ScryerLog";
    else
        folder = ExtractFilePath(moduleFile);
    return IncludeTrailingBackslash(folder) + ExtractFileName(moduleFile);
}

std::string DefaultLogFileName(const std::string& logFolder, const std::string& moduleFile, bool withComputerName,
                               const LogFileContext& context)
{
    std::string path = LogFileName(logFolder, ChangeFileExt(moduleFile, ".slf"), context);
    if (!withComputerName)
        return path;
    std::string extension = ExtractFileExt(path);
    // With a file-safe name N, "C:\x\App.slf" becomes "C:\x\App_N.slf".
    return path.substr(0, path.size() - extension.size()) + "_" + FileNameSafeText(context.computerName) + extension;
}

void SetLogFileContextSource(LogFileContextSource source)
{
    // A null source restores the system default instead of leaving a null pointer to call.
    contextSource.store(source ? source : &SystemLogFileContext);
}

LogFileContext CurrentLogFileContext() { return contextSource.load()(); }

} // namespace scryer
