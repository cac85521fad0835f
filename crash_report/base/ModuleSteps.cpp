/*
 * Keeps the module's loading, unloading and entry flags as plain globals and runs the steps'
 * starts and ends; started_ records how far Start got, so End finishes only those steps.
 */
#include "crash_report/base/ModuleSteps.h"

namespace scryer {
namespace {

bool g_loading = false;
bool g_unloading = false;
bool g_entryRunning = false;

} // namespace

bool ModuleIsLoading() { return g_loading; }
bool ModuleIsUnloading() { return g_unloading; }
bool ModuleEntryRunning() { return g_entryRunning; }

// Process attach and detach are serialised by the loader: a plain flag does.
ModuleEntryScope::ModuleEntryScope(bool processAttachOrDetach) : marked_(processAttachOrDetach && !g_entryRunning)
{
    // Only the outermost attach or detach marks the flag, so a nested scope's end does not clear
    // it early.
    if (marked_)
        g_entryRunning = true;
}

ModuleEntryScope::~ModuleEntryScope()
{
    if (marked_)
        g_entryRunning = false;
}

bool ModuleSteps::Start()
{
    g_loading = true;
    g_unloading = false;
    for (; started_ < count_; ++started_) {
        const ModuleStep& step = steps_[started_];
        // started_ is not advanced for the failing step, so End finishes only the steps before it
        // and never the one whose Init failed.
        if (step.Init && !step.Init()) {
            End();
            g_loading = false;
            return false;
        }
    }
    g_loading = false;
    return true;
}

void ModuleSteps::End()
{
    g_unloading = true;
    const int started = started_;
    // Pass 0 ends the ordinary steps and pass 1 the FinaliseLast ones, each bottom to top; with A,
    // B (last) and C started, the order is C, A, B.
    for (int pass = 0; pass < 2; ++pass) {
        const bool lastOnes = pass == 1;
        for (int i = started - 1; i >= 0; --i) {
            const ModuleStep& step = steps_[i];
            if (step.FinaliseLast == lastOnes && step.Fini)
                step.Fini();
        }
    }
    started_ = 0;
}

} // namespace scryer
