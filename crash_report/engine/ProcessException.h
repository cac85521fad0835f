// The central processing of one exception: it chooses the options, applies the filters, builds the
// call stacks and the exception ID, builds and logs the report, raises the events, shows the dialog,
// sends, and ends or restarts the program when asked. Runs on the dispatcher's worker thread (or on
// the raising thread while the module loads), under the main lock. What it needs of the process
// (modules, threads, the system's values) it asks its host (ProcessingHost.h).
#pragma once

#include "crash_report/engine/ExceptionDispatch.h"

#include <cstdint>
#include <string>

namespace scryer {

class IProcessingHost;
class TScryerModuleOptions;

// kHandled or kNotHandled. Never raises: a failing step ends the processing with an internal
// failure report naming its stage, and the result reached so far.
uint8_t ProcessException(IProcessingHost& host, const void* object, uint32_t address, bool language, uint8_t mode,
                         uint32_t module, uint8_t outputKind, TExceptNotifyParams& params);

// Writes a web program's error page for text (ErrorOutputPage, with the module's page template and
// its "Error occurred" title) through the installed output; false when there is none or it failed.
bool WebErrorOutput(const std::string& text, const TScryerModuleOptions& options);

} // namespace scryer
