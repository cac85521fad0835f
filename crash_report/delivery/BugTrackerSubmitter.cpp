/*
 * Holds one replaceable dispatcher in a mutex-guarded global. SubmitTrackerReport copies it under
 * the lock and calls the copy after releasing the lock. A long submission therefore never holds
 * the lock, and a replacement made meanwhile does not touch a running call. Anything the
 * dispatcher throws becomes kTrackerUnknown with its text. SubmitTrackerSubmission moves a
 * submission's fields into a TrackerReport and sends it with SendTrackerReport.
 */
#include "crash_report/delivery/BugTrackerSubmitter.h"

#include <exception>
#include <mutex>

namespace scryer {

namespace {

std::mutex gLock;
BugTrackerSubmitter gSubmitter;

// Used when no dispatcher is set: error code 0, the text "not configured" and an unknown failure.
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
        // Copied under the lock; the call below runs on this copy.
        submitter = gSubmitter;
    }
    if (!submitter)
        return NotConfigured(submission, response);
    // A connection that cannot be made or a page that breaks the flow is this submission's failure,
    // never the caller's exception.
    try {
        return submitter(submission, response);
    } catch (const std::exception& e) {
        // The exception's own message becomes the error text; the code stays as the dispatcher
        // left it.
        response.errorText = e.what();
    } catch (...) {
        response.errorText = "General 'tracker' error.";
    }
    return kTrackerUnknown;
}

int SubmitTrackerSubmission(const ConnectionFactory& connectionClass, const TrackerSubmission& submission,
                            TrackerResponse& response)
{
    TrackerKind kind;
    // A kind that maps to no tracker leaves the response untouched.
    if (!TrackerKindOfWebDelivery(submission.kind, kind))
        return kTrackerUnknown;
    TrackerReport report;
    report.version = submission.version;
    report.className = submission.className;
    report.message = submission.message;
    report.identifier = submission.id;
    report.trackerUrl = submission.trackerUrl;
    report.proxyUrl = submission.proxyUrl;
    report.user = submission.user;
    report.password = submission.password;
    report.project = submission.project;
    report.category = submission.category;
    report.assignee = submission.assignee;
    report.attachment = submission.attachment;
    report.extraFields = submission.extraFields;
    THTTPResponse answer;
    const int result = SendTrackerReport(connectionClass, kind, report, answer);
    // Only the last answer's error code and text reach the caller.
    response.errorCode = answer.errorCode;
    response.errorText = answer.errorText;
    return result;
}

} // namespace scryer
