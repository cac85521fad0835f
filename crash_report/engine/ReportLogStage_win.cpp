#include "crash_report/engine/ReportLogStage.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/ReportFields.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportLogSaving.h"

#include <windows.h>

#include <mutex>

namespace scryer {
namespace {

constexpr int32_t kLogStep = 3;

std::mutex g_lock;

// A report its log cannot take (a full disk, a folder that refuses it) goes to the per-user
// folder, else to the temporary folder.
TReportLog& ModuleLog()
{
    static TReportLog log = [] {
        TReportLog made;
        made.SetFallbackFolders([] { return std::vector<std::string>{ScryerUserFolder(), TempFolder()}; });
        return made;
    }();
    return log;
}

std::string LogPath(const TScryerModuleOptions& options) { return options.DefaultLogFileName(""); }

} // namespace

bool ReportIsInModuleLog(const TScryerModuleOptions& options, const std::string& exceptionId, bool raise)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return ModuleLog().UpdateDuplicateCount(options, LogPath(options), exceptionId, raise);
}

void DropLogOfOtherVersion(const TScryerModuleOptions& options)
{
    std::lock_guard<std::mutex> hold(g_lock);
    TReportLog& log = ModuleLog();
    std::string stale;
    try {
        TLogFile& file = log.OpenLogFile(LogPath(options));
        if (file.Count() > 0) {
            const std::string version = file.GetField(ReportField::VersionNumber, file.Count() - 1);
            if (!version.empty() && version != MainModuleVersion())
                stale = file.FileName();
        }
    } catch (...) {
        // An unreadable log is left to the saving, which reports it.
    }
    // The open log holds the file: it is closed before the file goes.
    log.CloseLogFile();
    // A repeat counted in the log just deleted is a new report for the new log.
    if (!stale.empty() && DeleteFileA(stale.c_str()))
        CurrentProcessing().ReportIsDuplicate = false;
}

void SaveReportToModuleLog(const TScryerModuleOptions& options, const std::string& reportText)
{
    std::lock_guard<std::mutex> hold(g_lock);
    ReportLogEvents events;
    events.action = [](int action, bool& execute) { RaiseActionEvent(action, execute); };
    events.logError = [](bool& retry) { RaiseExceptionError(kLogStep, retry); };
    // The whole log for sending (SendOption::WholeLog) is read again by the delivery from the file.
    std::string textToSend = reportText;
    ModuleLog().SaveReportToLog(options, LogPath(options), reportText, CurrentProcessing().ReportIsDuplicate,
                                textToSend, events);
}

void UpdateReportInModuleLog(const TScryerModuleOptions& options, const std::string& reportText)
{
    std::lock_guard<std::mutex> hold(g_lock);
    ModuleLog().UpdateStoredReport(options, reportText);
}

void ConnectReportLog()
{
    ProcessingStages stages = CurrentProcessingStages();
    stages.dropLogOfOtherVersion = DropLogOfOtherVersion;
    stages.saveReportToLog = SaveReportToModuleLog;
    stages.updateReportInLog = UpdateReportInModuleLog;
    stages.reportIsDuplicate = ReportIsInModuleLog;
    SetProcessingStages(stages);
}

} // namespace scryer
