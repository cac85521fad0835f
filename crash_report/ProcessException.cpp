/*
 * Supports exception processing in three ways. It drops module records whose file date no longer
 * matches, scans a thread's saved caller-stack copy for return addresses, and writes the error as
 * a web page through the current processing stages.
 */
#include "crash_report/ProcessException.h"

#include "crash_report/ProcessingRules.h"
#include "crash_report/ProcessingStages.h"
#include "crash_report/TScryerModuleOptions.h"
#include "crash_report/WebErrorPage.h"

namespace scryer {

void DropChangedModules(TScryerModulesList& modules, double (*fileDate)(const std::string& path))
{
    // Counting down keeps the indexes still to visit valid after Delete.
    for (size_t i = modules.Count(); i-- > 0;) {
        const TScryerModuleInfo* module = modules.Items(i);
        if (module->fileDate != fileDate(module->fileName))
            modules.Delete(i);
    }
}

void AddCallingThreadStack(StackScanContext& context, const TScryerThreadRecord& record, TScryerStackList& list)
{
    // The local shared_ptr keeps the copy alive while it is scanned.
    const std::shared_ptr<const std::vector<uint8_t>> copy = record.callerStack;
    if (!copy || copy->empty() || record.callerStackLength == 0)
        return;
    // The scan covers the recorded length, limited to what the copy holds.
    const size_t length = std::min<size_t>(record.callerStackLength, copy->size());
    StackScanParameters parameters;
    parameters.start = uint32_t(reinterpret_cast<uintptr_t>(copy->data()));
    parameters.top = parameters.start + uint32_t(length) - 1;
    parameters.stackPart = 0;
    parameters.threadId = record.threadId;
    ScanStackForReturns(context, list, parameters);
}

bool WebErrorOutput(const std::string& text, const TScryerModuleOptions& options)
{
    const ProcessingStages& stages = CurrentProcessingStages();
    constexpr int kErrorOccurredText = 3;
    // False when no web-output stage is set or when the stage returns false.
    return stages.writeWebErrorOutput &&
           stages.writeWebErrorOutput(ErrorOutputPage(text, options.HtmlTemplate(), options.Text(kErrorOccurredText)));
}

} // namespace scryer
