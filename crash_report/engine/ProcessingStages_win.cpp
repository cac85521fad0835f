/*
 * Ends the process on Windows through EndProgram. Its argument tells a plain terminate (false)
 * from a restart (true).
 */
#include "crash_report/base/EndProgram.h"
#include "crash_report/engine/ProcessingStages.h"

namespace scryer {
namespace {

class EndThisProcess : public IProgramEnd {
public:
    void Terminate() override { EndProgram(false); }
    void Restart() override { EndProgram(true); }
};

} // namespace

IProgramEnd& DefaultProgramEnd()
{
    static EndThisProcess end;
    return end;
}

} // namespace scryer
