#include "crash_report/engine/ProcessException.h"

#include "crash_report/engine/ProcessingRules.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/WebErrorPage.h"

namespace scryer {

bool WebErrorOutput(const std::string& text, const TScryerModuleOptions& options)
{
    const ProcessingStages& stages = CurrentProcessingStages();
    constexpr int kErrorOccurredText = 3;
    return stages.writeWebErrorOutput &&
           stages.writeWebErrorOutput(ErrorOutputPage(text, options.HtmlTemplate(), options.Text(kErrorOccurredText)));
}

} // namespace scryer
