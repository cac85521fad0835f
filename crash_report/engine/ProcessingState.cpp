/*
 * Holds the process-wide state of the running processing in function-local statics and atomics.
 * These can be read from any thread, including the freeze detector's.
 */
#include "crash_report/engine/ProcessingState.h"

namespace scryer {
namespace {

// A counter rather than a flag: nested dispatches keep it above zero until the outermost one ends.
std::atomic<int> g_dispatches{0};
std::atomic<uint32_t> g_freezeThread{0};

} // namespace

ProcessingState& CurrentProcessing()
{
    static ProcessingState state;
    return state;
}

std::atomic<int32_t>& ProcessingStage()
{
    static std::atomic<int32_t> stage{0};
    return stage;
}

std::atomic<uint32_t>& LastDispatchAddress()
{
    static std::atomic<uint32_t> address{0};
    return address;
}

bool DispatchInProgress() { return g_dispatches.load() > 0; }
// Each true must be paired with a false, or the count stays positive and DispatchInProgress stays
// true.
void SetDispatchInProgress(bool running) { running ? ++g_dispatches : --g_dispatches; }

void SetFreezeThreadId(uint32_t threadId) { g_freezeThread = threadId; }
uint32_t FreezeThreadId() { return g_freezeThread; }

} // namespace scryer
