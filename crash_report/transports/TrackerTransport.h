// Each bug tracker behind the one transport interface: the report filed through the tracker's
// pages (WebDelivery 4 Bugzilla, 5 FogBugz, 6 Mantis) on a connection that shows its steps on the
// sending dialog, unless a test gives the submitter.
#pragma once

#include "crash_report/transports/ReportTransport.h"
#include "crash_report/transports/THTTPSendReport.h"

#include <functional>

namespace scryer {

// A submission's result (TrackerResult) and, in `response`, the tracker's last answer.
using TrackerSubmitter = std::function<int(const TrackerReport& report, THTTPResponse& response)>;

class TrackerTransport : public WiredTransport<TrackerSubmitter> {
public:
    explicit TrackerTransport(TrackerKind kind, TrackerSubmitter submit = nullptr);

protected:
    // Result 1 (closed) tells the user so while the sending dialog is up and counts as delivered;
    // 2 to 7, and whatever the submitter raises, leave the failure text as the warning.
    bool Deliver(const TransportJob& job) override;

private:
    TrackerKind kind_;
};

// The report filed for the job: its exception, the options' tracker settings (environment
// variables expanded), the web and proxy addresses with their logins and ports, the archive.
TrackerReport TrackerReportOf(const TransportJob& job);

// The text of a result 2..7 with the tracker's last answer.
std::string TrackerFailureText(const TScryerModuleOptions& options, int result, const THTTPResponse& response);

} // namespace scryer
