/*
 * Writes the error page through the optional web output stage. Without that stage nothing is
 * written and the result is false; otherwise the stage's own result is returned.
 */
#include "crash_report/engine/ProcessException.h"

#include "crash_report/engine/ProcessingRules.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/WebErrorPage.h"

namespace scryer {

bool WebErrorOutput(const std::string& text, const TScryerModuleOptions& options)
{
    const ProcessingStages& stages = CurrentProcessingStages();
    return stages.writeWebErrorOutput &&
           stages.writeWebErrorOutput(ErrorOutputPage(text, options.HtmlTemplate(), options.Text(TextId::ErrorOccurred)));
}

} // namespace scryer
