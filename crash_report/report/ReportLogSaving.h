// The module's report log as the exception processing uses it: one log open at a time, the test
// for a report already in the log (raising its Count row), and saving a new report with the cap,
// the events around it and retries.
#pragma once

#include "crash_report/report/TLogFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// The events the saving fires (in the dialog's thread, by whoever supplies them).
struct ReportLogEvents {
    // Action 2 before saving the log, 3 after; before saving, clearing `execute` cancels the save.
    std::function<void(int action, bool& execute)> action;
    // Saving failed or was cancelled; setting `retry` tries again.
    std::function<void(bool& retry)> logError;
};

class TReportLog {
public:
    // The log at `path` (environment variables between "%" expanded): an open log with another path
    // is closed first. Raises when the log cannot be opened.
    TLogFile& OpenLogFile(const std::string& path);
    void CloseLogFile() { log_.reset(); }
    TLogFile* Log() const { return log_.get(); }

    // With ReportSection::CountRepeats: whether a stored report has the ID `exceptionId` in its row 2.7;
    // with `raise`, that report's Count (row 2.8) goes up by one and the log is saved. The log is
    // closed afterwards; a log failure is recorded as eeLogError and counts as no duplicate found.
    bool UpdateDuplicateCount(const TScryerModuleOptions& options, const std::string& path,
                              const std::string& exceptionId, bool raise);

    // Adds `reportText` (unless `duplicate`) with the cap ErrorsToKeep and, when WriteLog is set,
    // saves the log. With SendOption::WholeLog `textToSend` becomes the whole log. A failure is
    // recorded as eeLogError ("[Log] " and the failure's message) and leaves the log as it was; the
    // report then goes to a log of the same name in the first fallback folder that takes it. Only
    // when none does, the log error event fires, which may ask for a retry, which starts again
    // from a closed log with the failure cleared.
    void SaveReportToLog(const TScryerModuleOptions& options, const std::string& path, const std::string& reportText,
                         bool duplicate, std::string& textToSend, const ReportLogEvents& events);

    // After SaveReportToLog stored a report: the stored report becomes `reportText` (what the
    // dialogs added to it), in its place, keeping a Count that a repeat of it in another program
    // raised meanwhile. Nothing when that save stored nothing (a duplicate, a cancelled or failed
    // save, WriteLog off), when the text is the same or when the report is no longer in its log;
    // no events fire. A failure is recorded as eeLogError and leaves the stored report as it was.
    void UpdateStoredReport(const TScryerModuleOptions& options, const std::string& reportText);

    // Where a report goes when its log cannot take it, in order (the processing gives the per-user
    // folder and the temporary folder); none at first. Asked for only when a log fails: finding the
    // per-user folder loads the system's shell.
    using FolderList = std::function<std::vector<std::string>()>;
    void SetFallbackFolders(FolderList folders) { fallbackFolders_ = std::move(folders); }

private:
    // The report the last save stored and the log file (perhaps a fallback) that holds it.
    struct StoredReport {
        std::string file;
        std::string text;
    };

    std::unique_ptr<TLogFile> log_;
    std::optional<StoredReport> stored_;
    FolderList fallbackFolders_;
};

} // namespace scryer
