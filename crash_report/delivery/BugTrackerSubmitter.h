// The delivery's door to the bug trackers: one dispatcher for the three tracker kinds. The
// trackers' submitters install themselves here; until then every submission answers "not
// configured".
#pragma once

#include "crash_report/transports/THTTPSendReport.h"

#include <functional>
#include <string>
#include <vector>

namespace scryer {

// WebDelivery modes that submit to a tracker.
constexpr int kTrackerBugzilla = 4, kTrackerFogBugz = 5, kTrackerMantis = 6;

// Submitter results: 0 done, 1 the issue exists and is closed, 2 unknown failure, 3 login,
// 4 project, 5 search, 6 create, 7 update.
constexpr int kTrackerDone = 0, kTrackerClosed = 1, kTrackerUnknown = 2;

struct TrackerSubmission {
    int kind = 0; // kTrackerBugzilla, kTrackerFogBugz or kTrackerMantis
    std::string version, className, message, id;
    std::string trackerUrl, proxyUrl; // with credentials and port
    std::string user, password;
    std::string project, category, assignee; // environment variables expanded
    std::string attachment;                  // the archive, or ""
    std::vector<std::string> extraFields;    // name=value
};

// The last answer of the tracker, for the failure message.
struct TrackerResponse {
    int errorCode = 0;
    std::string errorText;
};

using BugTrackerSubmitter = std::function<int(const TrackerSubmission& submission, TrackerResponse& response)>;

// Replaces the dispatcher; an empty one restores "not configured".
void SetBugTrackerSubmitter(BugTrackerSubmitter submitter);
// Runs the dispatcher. Whatever it raises ends as kTrackerUnknown with the raised message.
int SubmitTrackerReport(const TrackerSubmission& submission, TrackerResponse& response);

// The submission through the tracker of its kind, on connections of `connectionClass`: the
// submitter's result, and in `response` the last answer's error code and text. A kind that names
// no tracker gives kTrackerUnknown.
int SubmitTrackerSubmission(const ConnectionFactory& connectionClass, const TrackerSubmission& submission,
                            TrackerResponse& response);

} // namespace scryer
