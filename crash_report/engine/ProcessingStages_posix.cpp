/*
 * Ends the POSIX process at once with status 1, and does so for a restart as well.
 */
#include "crash_report/engine/ProcessingStages.h"

#include <cstdlib>

namespace scryer {
namespace {

class EndThisProcess : public IProgramEnd {
public:
    // std::_Exit skips atexit handlers and static destructors.
    void Terminate() override { std::_Exit(1); }
    void Restart() override { std::_Exit(1); }
};

} // namespace

IProgramEnd& DefaultProgramEnd()
{
    static EndThisProcess end;
    return end;
}

} // namespace scryer
