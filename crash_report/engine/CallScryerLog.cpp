#include "crash_report/engine/CallScryerLog.h"

#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/ProcessingLock.h"
#include "crash_report/engine/TActiveXException.h"
#include "crash_report/modules/ParseCallStackText.h"
#include "crash_report/options/TScryerModuleOptions.h"

namespace scryer {
namespace {

// Clears the sections for one dispatch: a text report has no registers or code to show, and
// later reports of the module keep theirs.
class WithoutAssemblerSections {
public:
    explicit WithoutAssemblerSections(TScryerModuleOptions& options)
        : options_(options), saved_(options.ReportSections())
    {
        options_.SetReportSections(saved_.Without(ReportSection::AssemblerAndCpu));
    }
    ~WithoutAssemblerSections() { options_.SetReportSections(saved_); }

private:
    TScryerModuleOptions& options_;
    ReportSectionSet saved_;
};

} // namespace

uint8_t CallScryerLog(std::string_view message, std::string_view classNames, std::string_view callStackText,
                      bool flagged)
{
    if (!RawStackSnapshotsStarted())
        return kNotHandled; // the library is inactive in this module
    if (ThreadIsDispatching())
        return kHandled;
    TScryerStackList stack;
    const uint32_t address = ParseCallStackText(callStackText, stack);
    TActiveXException exception{std::string(message), std::string(classNames)};
    // Under the main lock: another call's dispatch must not take the cleared bit as the module's.
    std::lock_guard<ProcessingLock> hold(ProcessingMainLock());
    WithoutAssemblerSections sections(CurrentScryerLogOptions());
    DispatchArguments arguments;
    arguments.object = &exception;
    arguments.address = address;
    arguments.language = true;
    arguments.stackList = &stack;
    arguments.mode = flagged ? kModeEntryPoint : kModeHook;
    return DispatchException(arguments);
}

} // namespace scryer
