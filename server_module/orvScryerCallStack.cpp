#include "server_module/orvScryerCallStack.h"

#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/SnapshotCallStack.h"
#include "crash_report/modules/FormatCallStackRows.h"

namespace orv {

std::vector<std::string> ScryerCallStackProvider::CurrentExceptionStack()
{
    std::vector<std::string> lines;
    try {
        const std::unique_ptr<scryer::TScryerStackList> stack = scryer::SnapshotCallStack();
        if (stack)
            scryer::FormatCallStackRows(stack.get(), scryer::CallStackCaptions(scryer::CurrentScryerLogOptions()),
                                        lines);
    } catch (...) {
        lines.clear(); // a failed call's error text never fails for want of its stack
    }
    return lines;
}

} // namespace orv
