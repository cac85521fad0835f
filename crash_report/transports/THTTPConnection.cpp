/*
 * Turns tracker progress kinds into dialog steps and builds connections that report those steps to
 * a sink.
 */
#include "crash_report/transports/THTTPConnection.h"

#include "crash_report/options/WebSendProgress.h"

#include <algorithm>

namespace scryer {

bool TrackerProgressStep(int kind, int percent, TextId& text, int& position)
{
    const WebSendStep* step = WebSendProgressStep(kind);
    if (!step)
        return false;
    text = step->text;
    position = step->position;
    // Example: a following step at position 25 with percent 50 gives 25 + (50 * 75 + 50) / 100 =
    // 25 + 38 = 63; percent is clamped to 0..100 first.
    if (step->follows)
        position = step->position + (std::clamp(percent, 0, 100) * (100 - step->position) + 50) / 100;
    return true;
}

void THTTPConnection::Progress(int kind, int percent)
{
    TextId text{};
    int position = 0;
    // With no sink, the step is not looked up at all.
    if (sink_ && TrackerProgressStep(kind, percent, text, position))
        sink_(text, position);
}

ConnectionFactory TrackerConnectionFactory(TrackerProgressSink sink, uint32_t timeoutMs)
{
    return [sink, timeoutMs](const std::string& url, const std::string& proxy) -> std::unique_ptr<THTTPConnectionBase> {
        // Each call makes a new connection with the timeout set before the caller calls Open.
        auto connection = std::make_unique<THTTPConnection>(url, proxy, sink);
        connection->SetTimeoutMs(timeoutMs);
        return connection;
    };
}

} // namespace scryer
