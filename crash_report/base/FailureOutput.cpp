/*
 * Sends debugger lines, failure boxes and the developer check to the test receivers when they are
 * set, and otherwise to the platform functions; each function checks its own receiver. The
 * receivers and the sending-dialog flag are atomics, so threads read and write them without locks.
 */
#include "crash_report/base/FailureOutput.h"

#include <atomic>

namespace scryer {

namespace {
std::atomic<const FailureOutputReceivers*> gReceivers{nullptr};
std::atomic<bool> gSendingDialogOpen{false};
} // namespace

// Only the pointer is stored, so the receivers must outlive every call that uses them.
void SetFailureOutputReceivers(const FailureOutputReceivers* receivers) { gReceivers = receivers; }

void WriteDebuggerLine(const std::string& line)
{
    const auto* r = gReceivers.load();
    if (r && r->DebuggerLine)
        r->DebuggerLine(line);
    else
        platform::DebuggerLine(line);
}

int ShowFailureBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    const auto* r = gReceivers.load();
    if (r && r->MessageBox)
        return r->MessageBox(text, caption, flags);
    return platform::FailureBox(text, caption, flags);
}

bool DeveloperPresent()
{
    const auto* r = gReceivers.load();
    if (r && r->DeveloperPresent)
        return r->DeveloperPresent();
    return platform::DebuggerAttached();
}

void SetSendingDialogOpen(bool open) { gSendingDialogOpen = open; }
bool SendingDialogOpen() { return gSendingDialogOpen; }

} // namespace scryer
