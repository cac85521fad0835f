// The stages of the exception processing that other units of the library carry out: the report
// log, the exception dialogs, the steps-to-reproduce request, the delivery, the web program's
// error output and the end of the program. Each unit installs its routine at the library's start;
// a stage left empty is the "nothing configured" path (nothing saved, shown or sent).
#pragma once

#include <string>

namespace scryer {

class TScryerModuleOptions;

struct ProcessingStages {
    // Before saving: deletes the log when its last report was written by another version of the
    // program.
    void (*dropLogOfOtherVersion)(const TScryerModuleOptions& options) = nullptr;
    // Saves the report to the log (WriteLog is set), before anything is shown.
    void (*saveReportToLog)(const TScryerModuleOptions& options, const std::string& reportText) = nullptr;
    // After the dialogs, when they added to the report: the report that saveReportToLog stored is
    // replaced by this text in its place (nothing when that save stored none).
    void (*updateReportInLog)(const TScryerModuleOptions& options, const std::string& reportText) = nullptr;
    // Shows the dialog of CurrentDialogStyle once; it sets CurrentDialogStyle to 0 when it is done
    // (leaving it non-zero asks for another show).
    void (*showExceptionDialog)(const TScryerModuleOptions& options) = nullptr;
    void (*askStepsToReproduce)(const TScryerModuleOptions& options) = nullptr;
    // Starts sending the report; background: sending runs on in its own thread.
    void (*sendReport)(const TScryerModuleOptions& options, bool background) = nullptr;
    // Writes a web program's error page; false when it could not.
    bool (*writeWebErrorOutput)(const std::string& page) = nullptr;
    // Whether the report with this exception ID is in the log already; with `raise` its count
    // goes up (none installed: no report is a duplicate).
    bool (*reportIsDuplicate)(const TScryerModuleOptions& options, const std::string& exceptionId,
                              bool raise) = nullptr;
};

void SetProcessingStages(const ProcessingStages& stages);
const ProcessingStages& CurrentProcessingStages();

// Ending the program after a report, as TerminateAction asks. The default ends the process
// (EndProgram); tests put a recorder in its place.
class IProgramEnd {
public:
    virtual ~IProgramEnd() = default;
    virtual void Terminate() = 0;
    virtual void Restart() = 0;
};
// A seam: a test puts its recorder in place of the default; null: the default again.
void SetProgramEnd(IProgramEnd* end);
IProgramEnd& CurrentProgramEnd();
IProgramEnd& DefaultProgramEnd();

} // namespace scryer
