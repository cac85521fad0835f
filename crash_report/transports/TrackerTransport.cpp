/*
 * Connects the bug-tracker submissions to the transport interface. Deliver builds a TrackerReport
 * from the job's exception and options, runs either the injected submitter or SendTrackerReport on
 * a real connection whose progress appears on the sending dialog, and maps the integer result to
 * delivered or failed. A closed issue is reported to the user but still counts as delivered. Any
 * other failure becomes a library warning built by TrackerFailureText.
 */
#include "crash_report/transports/TrackerTransport.h"

#include "crash_report/base/EnvironmentText.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/options/WebSendProgress.h"
#include "crash_report/transports/THTTPConnection.h"
#include "crash_report/transports/WebUrl.h"

#include <exception>

namespace scryer {

namespace {

const char* TrackerName(TrackerKind kind)
{
    switch (kind) {
    case TrackerKind::Bugzilla: return "Bugzilla";
    case TrackerKind::FogBugz: return "FogBugz";
    case TrackerKind::Mantis: return "Mantis";
    }
    // Reached only for a value outside the enum's listed kinds.
    return "tracker";
}

std::string UrlWithLogin(const std::string& url, const std::string& user, const std::string& password, uint32_t port)
{
    // The port is passed to the URL builder as decimal text.
    return BuildUrlWithLogin(url, user, password, std::to_string(port));
}

// The tracker connection's steps on the sending dialog.
TrackerProgressSink ProgressOn(const TransportJob& job)
{
    // The sink holds the job by reference, so it must not outlive the Deliver call that creates
    // it.
    return [&job](TextId text, int position) {
        job.site.ShowStatus(job.options.Text(text));
        // A position of kProgressUnchanged updates the status text only.
        if (position != kProgressUnchanged)
            job.site.ShowProgress(position);
    };
}

} // namespace

TrackerTransport::TrackerTransport(TrackerKind kind, TrackerSubmitter submit)
    : WiredTransport(TrackerName(kind), eeWebTrakerError, std::move(submit)), kind_(kind)
{
}

// The dialog goes after the tracker's answer box and any warning, which show while it is up.
bool TrackerTransport::Deliver(const TransportJob& job)
{
    const SendingDialogScope dialog(job.site);
    const TrackerReport report = TrackerReportOf(job);
    THTTPResponse response;
    int result = trUnknown;
    try {
        // A submitter given at construction replaces the real tracker submission entirely.
        result = wire_ ? wire_(report, response)
                       : SendTrackerReport(TrackerConnectionFactory(ProgressOn(job), job.options.NetworkTimeoutMs()),
                                           kind_, report, response);
    } catch (const std::exception& e) {
        // The result stays trUnknown, and the error code keeps whatever value the response had.
        response.errorText = e.what();
    } catch (...) {
        response.errorText = "General 'tracker' error.";
    }
    // Any value outside 0..7, e.g. -1 or 8, is treated as trUnknown.
    if (result < trDone || result > trUpdate)
        result = trUnknown;
    // Closed (1) is below trUnknown, so after telling the user the job still returns true.
    if (result == trClosed)
        job.site.AnswerUser(job.options.Text(TextId::TrackerIssueClosed));
    if (result >= trUnknown) {
        ReportLibraryWarning(eeWebTrakerError, TrackerFailureText(job.options, result, response));
        return false;
    }
    return true;
}

TrackerReport TrackerReportOf(const TransportJob& job)
{
    const TScryerModuleOptions& options = job.options;
    TrackerReport report;
    report.version = job.exception.appVersion;
    report.className = job.exception.className;
    report.message = job.exception.message;
    report.identifier = job.exception.exceptionId;
    report.trackerUrl =
        UrlWithLogin(options.WebAddress(), options.WebLogin(), options.WebLoginPassword(), options.WebServerPort());
    // An empty proxy address leaves the proxy URL empty, which means no proxy is used.
    report.proxyUrl = options.ProxyAddress().empty()
                          ? std::string()
                          : UrlWithLogin(options.ProxyAddress(), options.ProxyLogin(), options.ProxyLoginPassword(),
                                         options.ProxyServerPort());
    report.user = options.TrackerLogin();
    report.password = options.TrackerLoginPassword();
    report.project = ExpandEnvironmentText(options.TrackerProject());
    report.category = ExpandEnvironmentText(options.TrackerCategory());
    report.assignee = ExpandEnvironmentText(options.TrackerAssignee());
    // Only the first of the job's files is attached.
    report.attachment = job.files.empty() ? std::string() : job.files.front();
    // All four entries are always present, even with empty values; the FogBugz flow skips an empty
    // trial ID.
    report.extraFields = {"FogBugzTrialID=" + options.TrackerAccountCode(), "OSType=" + job.exception.osType,
                          "OSBuild=" + job.exception.osBuild, "ReproduceText=" + options.StepsToReproduce()};
    return report;
}

std::string TrackerFailureText(const TScryerModuleOptions& options, int result, const THTTPResponse& response)
{
    static const TextId texts[] = {TextId::TrackerUnknownError,     TextId::TrackerInvalidLogin,
                                   TextId::TrackerInvalidSelection, TextId::TrackerInvalidSearch,
                                   TextId::TrackerInvalidInsert,    TextId::TrackerInvalidModify}; // results 2..7
    // Example: trSearch (5) gives index 5 - 2 = 3, TrackerInvalidSearch; a value outside 2..7
    // falls back to index 0.
    const int index = result >= trUnknown && result <= trUpdate ? result - trUnknown : 0;
    // The text is followed by a blank line, then the error code and the quoted error message on
    // separate lines.
    return options.Text(texts[index]) + "\r\n\r\nError Code: " + std::to_string(response.errorCode) +
           "\r\nError Message: \"" + response.errorText + "\"";
}

} // namespace scryer
