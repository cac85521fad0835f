/*
 * Provides a static program-end object: Terminate calls EndProgram(false) and Restart calls
 * EndProgram(true).
 */
#include "crash_report/EndProgram.h"
#include "crash_report/ProcessingStages.h"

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
