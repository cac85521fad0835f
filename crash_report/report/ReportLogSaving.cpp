#include "crash_report/report/ReportLogSaving.h"

#include "crash_report/base/EnvironmentText.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/options/ReportFields.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include "holm/server/common/runtime/orvNumbers.h"

namespace scryer {

namespace {

// A report the log's own place could not take goes to a log of the same name in the first of the
// folders that takes it (never the place that failed); the file that took it, "" when none does.
std::string SaveInFallbackLog(const std::vector<std::string>& folders, const TScryerModuleOptions& options,
                       const std::string& failed, const std::string& reportText)
{
    const std::string name = FileNameOf(failed);
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        // A folder given with its trailing delimiter keeps it.
        const std::string path =
            folder.back() == '/' || folder.back() == '\\' ? folder + name : IncludeTrailingBackslash(folder) + name;
        if (SameText(path, failed))
            continue;
        try {
            TLogFile log(path, false);
            if (SameText(log.FileName(), failed))
                continue;
            log.AddReport(reportText, options.ErrorsToKeep());
            log.Save();
            return log.FileName();
        } catch (...) {
        }
    }
    return "";
}

} // namespace

TLogFile& TReportLog::OpenLogFile(const std::string& path)
{
    const std::string expanded = ExpandEnvironmentText(path);
    if (log_ && log_->FileName() != expanded)
        log_.reset();
    if (!log_)
        log_ = std::make_unique<TLogFile>(expanded, false);
    return *log_;
}

bool TReportLog::UpdateDuplicateCount(const TScryerModuleOptions& options, const std::string& path,
                                      const std::string& exceptionId, bool raise)
{
    if (!options.ReportSections().Has(ReportSection::CountRepeats))
        return false;
    bool duplicate = false;
    try {
        TLogFile& log = OpenLogFile(path);
        const int index = log.FindReport({ReportRowPath(ReportField::ExceptionId)}, {exceptionId});
        duplicate = index >= 0;
        if (duplicate && raise) {
            const int32_t count = orv::StrToIntDef(log.GetField(ReportField::Count, index), 1) + 1;
            log.SetField(ReportField::Count, orv::IntToStr(count), index,
                         options.Text(ReportFieldLabelText(ReportField::Count)));
            log.Save();
        }
    } catch (...) {
        ReportFailure(eeLogError, "Log");
    }
    CloseLogFile();
    return duplicate;
}

void TReportLog::SaveReportToLog(const TScryerModuleOptions& options, const std::string& path,
                                 const std::string& reportText, bool duplicate, std::string& textToSend,
                                 const ReportLogEvents& events)
{
    stored_.reset();
    const bool writeLog = options.WriteLog() != 0;
    bool save = true;
    if (writeLog && events.action)
        events.action(2, save);
    for (;;) {
        // Each attempt starts clear: a retry that succeeds leaves no failure behind.
        ResetLibraryWarning();
        std::string failed = ExpandEnvironmentText(path);
        try {
            TLogFile& log = OpenLogFile(path);
            failed = log.FileName();
            if (!duplicate)
                log.AddReport(reportText, options.ErrorsToKeep());
            if (options.SendOptions().Has(SendOption::WholeLog))
                textToSend = log.Text();
            if (save && writeLog) {
                log.Save();
                if (!duplicate)
                    stored_ = StoredReport{log.FileName(), reportText};
            }
        } catch (...) {
            // The failure is told; the log there stays as it was (it is written anew beside itself
            // and replaced in one step), and the report is kept in another place when one takes it.
            ReportFailure(eeLogError, "Log");
            CloseLogFile();
            std::string kept;
            if (save && writeLog && !duplicate && fallbackFolders_)
                kept = SaveInFallbackLog(fallbackFolders_(), options, failed, reportText);
            save = !kept.empty();
            if (save)
                stored_ = StoredReport{kept, reportText};
        }
        bool retry = false;
        if (writeLog && !save && events.logError)
            events.logError(retry);
        if (!retry)
            break;
        // The report was added to the log in memory: start again from the file.
        CloseLogFile();
        save = true;
    }
    CloseLogFile();
    bool execute = true;
    if (writeLog && events.action)
        events.action(3, execute);
}

void TReportLog::UpdateStoredReport(const TScryerModuleOptions& options, const std::string& reportText)
{
    if (!stored_ || stored_->text == reportText)
        return;
    try {
        // The file as it was stored, its name already expanded: it is not expanded again.
        TLogFile log(stored_->file, false);
        const std::string countRow = ReportRowPath(ReportField::Count);
        const int index = log.IndexOfReport(stored_->text, countRow);
        if (index < 0)
            return;
        const std::string count = log.GetField(countRow, index);
        log.ReplaceReport(index, reportText);
        if (!count.empty() && log.GetField(countRow, index) != count)
            log.SetField(countRow, count, index, options.Text(ReportFieldLabelText(ReportField::Count)));
        log.Save();
        stored_->text = reportText;
    } catch (...) {
        ReportFailure(eeLogError, "Log");
    }
}

} // namespace scryer
