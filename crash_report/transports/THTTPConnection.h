// The tracker connection that shows its steps on the sending dialog: each progress kind becomes a
// status text and a bar position for the sink the delivery provides.
#pragma once

#include "crash_report/options/DefaultTexts.h"
#include "crash_report/transports/THTTPSendReport.h"

#include <cstdint>
#include <functional>

namespace scryer {

// (status text, bar position or kProgressUnchanged).
using TrackerProgressSink = std::function<void(TextId text, int position)>;

class THTTPConnection : public THTTPConnectionBase {
public:
    THTTPConnection(const std::string& url, const std::string& proxy, TrackerProgressSink sink)
        : THTTPConnectionBase(url, proxy), sink_(std::move(sink))
    {
    }
    void Progress(int kind, int percent) override;

private:
    TrackerProgressSink sink_;
};

// The text and bar of progress `kind` (transfer kinds 5 and 6 follow `percent` from 25 to 100);
// false for a kind outside 0..9.
bool TrackerProgressStep(int kind, int percent, TextId& text, int& position);

// Makes THTTPConnection objects reporting to `sink` (none: no progress shown), each wait bounded
// by `timeoutMs`.
ConnectionFactory TrackerConnectionFactory(TrackerProgressSink sink, uint32_t timeoutMs = 30000);

} // namespace scryer
