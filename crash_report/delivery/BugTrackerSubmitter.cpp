#include "crash_report/delivery/BugTrackerSubmitter.h"

#include <exception>
#include <mutex>

namespace scryer {

namespace {

std::mutex gLock;
BugTrackerSubmitter gSubmitter;

int NotConfigured(const TrackerSubmission&, TrackerResponse& response)
{
    response.errorCode = 0;
    response.errorText = "not configured";
    return kTrackerUnknown;
}

} // namespace

void SetBugTrackerSubmitter(BugTrackerSubmitter submitter)
{
    std::lock_guard<std::mutex> lock(gLock);
    gSubmitter = std::move(submitter);
}

int SubmitTrackerReport(const TrackerSubmission& submission, TrackerResponse& response)
{
    BugTrackerSubmitter submitter;
    {
        std::lock_guard<std::mutex> lock(gLock);
        submitter = gSubmitter;
    }
    if (!submitter)
        return NotConfigured(submission, response);
    // A connection that cannot be made or a page that breaks the flow is this submission's failure,
    // never the caller's exception.
    try {
        return submitter(submission, response);
    } catch (const std::exception& e) {
        response.errorText = e.what();
    } catch (...) {
        response.errorText = "General 'tracker' error.";
    }
    return kTrackerUnknown;
}

} // namespace scryer
