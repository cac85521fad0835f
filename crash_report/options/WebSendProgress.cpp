#include "crash_report/options/WebSendProgress.h"

namespace scryer {

namespace {

constexpr int kTransferStart = 25;

constexpr WebSendStep kSteps[kWebSendSteps] = {
    {114, 5, false},
    {115, 10, false},
    {113, 15, false},
    {118, 20, false},
    {119, 25, false},
    {120, kTransferStart, true},
    {116, kTransferStart, true},
    {117, kProgressUnchanged, false},
    {121, kProgressUnchanged, false},
    {122, kProgressUnchanged, false},
};

} // namespace

const WebSendStep* WebSendProgressStep(int step)
{
    return (step >= 0 && step < kWebSendSteps) ? &kSteps[step] : nullptr;
}

int WebSendProgressPosition(int step, long long transferred, long long total)
{
    const WebSendStep* entry = WebSendProgressStep(step);
    if (!entry)
        return kProgressUnchanged;
    if (!entry->follows)
        return entry->position;
    if (total <= 0 || transferred <= 0)
        return kTransferStart;
    if (transferred >= total)
        return 100;
    return kTransferStart +
           static_cast<int>((100 - kTransferStart) * (static_cast<double>(transferred) / static_cast<double>(total)));
}

} // namespace scryer
