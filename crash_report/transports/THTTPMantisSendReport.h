// The Mantis page flow of a tracker submission. Mantis forms are UTF-8: every value of our own
// goes out converted; values echoed from its pages are sent as read.
#pragma once

#include "crash_report/transports/THTTPSendReport.h"

namespace scryer {

class THTTPMantisSendReport : public THTTPSendReport {
public:
    using THTTPSendReport::THTTPSendReport;

protected:
    int SendFlow(THTTPConnectionBase& c, const TrackerReport& report, THTTPResponse& response) override;
};

} // namespace scryer
