#include "crash_report/report/ReportLogSaving.h"

#include "crash_report/base/EnvironmentText.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include "holm/server/common/runtime/orvNumbers.h"

namespace scryer {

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
        const int index = log.FindReport({"2.7"}, {exceptionId});
        duplicate = index >= 0;
        if (duplicate && raise) {
            const int32_t count = orv::StrToIntDef(log.GetField("2.8", index), 1) + 1;
            log.SetField("2.8", orv::IntToStr(count), index, options.Text(TextId::ExceptionCount));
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
    const bool writeLog = options.WriteLog() != 0;
    bool save = true;
    if (writeLog && events.action)
        events.action(2, save);
    for (;;) {
        // Each attempt starts clear: a retry that succeeds leaves no failure behind.
        ResetLibraryWarning();
        try {
            TLogFile& log = OpenLogFile(path);
            if (!duplicate)
                log.AddReport(reportText, options.ErrorsToKeep());
            if (options.SendOptions().Has(SendOption::WholeLog))
                textToSend = log.Text();
            if (save && writeLog)
                log.Save();
        } catch (...) {
            ReportFailure(eeLogError, "Log");
            save = false;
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

} // namespace scryer
