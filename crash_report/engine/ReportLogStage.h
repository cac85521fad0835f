// The report log as stages of the exception processing: the duplicate test, dropping a log that
// another version of the program wrote, saving the report and updating it after the dialogs. The
// log is the working options' DefaultLogFileName for the module the options belong to.
#pragma once

#include <string>

namespace scryer {

class TScryerModuleOptions;

// With ReportSection::CountRepeats: whether the log already holds a report with `exceptionId`; with
// `raise`, that report's Count goes up by one.
bool ReportIsInModuleLog(const TScryerModuleOptions& options, const std::string& exceptionId, bool raise);
// Deletes the log when the version in its last report is set and is not the program's version;
// the report being processed is then no repeat (a count raised in the deleted log is gone).
void DropLogOfOtherVersion(const TScryerModuleOptions& options);
// Saves the report (not again when the processing found it a duplicate), with the log events.
void SaveReportToModuleLog(const TScryerModuleOptions& options, const std::string& reportText);
// The report that saving stored takes what the dialogs added.
void UpdateReportInModuleLog(const TScryerModuleOptions& options, const std::string& reportText);

// Installs them as the processing's log stages. Part of the library's start.
void ConnectReportLog();

} // namespace scryer
