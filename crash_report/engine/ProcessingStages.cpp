/*
 * Holds the installed stage routines and the program-end seam as process-wide globals.
 */
#include "crash_report/engine/ProcessingStages.h"

#include <atomic>

namespace scryer {
namespace {

ProcessingStages g_stages;

// Atomic, so a test can swap the recorder while another thread reads it.
std::atomic<IProgramEnd*> g_end{nullptr};

} // namespace

void SetProcessingStages(const ProcessingStages& stages) { g_stages = stages; }
const ProcessingStages& CurrentProcessingStages() { return g_stages; }

void SetProgramEnd(IProgramEnd* end) { g_end = end; }

IProgramEnd& CurrentProgramEnd()
{
    IProgramEnd* end = g_end.load();
    // When nothing is set, or it was reset to null, the default is used.
    return end ? *end : DefaultProgramEnd();
}

} // namespace scryer
