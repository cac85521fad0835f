// The FogBugz page flow of a tracker submission.
#pragma once

#include "crash_report/transports/THTTPSendReport.h"

namespace scryer {

class THTTPFogBugzSendReport : public THTTPSendReport {
public:
    using THTTPSendReport::THTTPSendReport;

protected:
    int SendFlow(THTTPConnectionBase& c, const TrackerReport& report, THTTPResponse& response) override;
};

} // namespace scryer
