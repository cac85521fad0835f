/*
 * Runs the shared part of a tracker submission. Send opens a connection from the factory, lets the
 * subclass's flow drive it, and turns any exception into trUnknown with its message in the
 * response. Exchange and PageHas are the page checks every flow uses, and ExtraField reads the
 * report's name=value extras. SendTrackerReport selects the subclass from the tracker kind.
 */
#include "crash_report/transports/THTTPSendReport.h"

#include "crash_report/transports/HtmlScraping.h"
#include "crash_report/transports/THTTPBugzillaSendReport.h"
#include "crash_report/transports/THTTPFogBugzSendReport.h"
#include "crash_report/transports/THTTPMantisSendReport.h"
#include "crash_report/transports/TrackerForm.h"

#include <exception>

namespace scryer {

namespace {

void Failed(THTTPResponse& response, const char* what)
{
    // An error code of 0 together with a text marks an exception rather than an HTTP failure.
    response.errorCode = 0;
    response.errorText = what;
}

} // namespace

int THTTPSendReport::Send(const TrackerReport& report, THTTPResponse& response)
{
    int result = trUnknown;
    try {
        const std::unique_ptr<THTTPConnectionBase> c = connectionClass_(report.trackerUrl, report.proxyUrl);
        // A factory that yields no connection ends the submission without touching the response.
        if (!c)
            return trUnknown;
        c->Open();
        c->Progress(2, 0);
        result = SendFlow(*c, report, response);
        // The issue is filed by now: a connection that fails to close does not undo that.
        try {
            c->Close();
        } catch (...) {
        }
    } catch (const std::exception& e) {
        // Whatever step the flow had reached, an exception from the flow or from Open gives
        // trUnknown.
        Failed(response, e.what());
        result = trUnknown;
    } catch (...) {
        Failed(response, "Unknown error.");
        result = trUnknown;
    }
    return result;
}

bool THTTPSendReport::Exchange(THTTPConnectionBase& c, const TrackerForm& form, THTTPResponse& response,
                               bool withProgress, const std::string& document, std::initializer_list<const char*> marks)
{
    if (!c.SendRequest(form.Request(), response, withProgress))
        return false;
    // With no marks given, only the document name decides; an empty name accepts any page.
    if (marks.size() == 0)
        return c.ResponseMatches(document, "", "");
    // The marks are alternatives: the first one found on the page is enough.
    for (const char* mark : marks)
        if (c.ResponseMatches(document, mark, ""))
            return true;
    return false;
}

bool THTTPSendReport::PageHas(const THTTPConnectionBase& c, const std::string& text)
{
    return c.ResponseMatches("", text, "");
}

std::string THTTPSendReport::ExtraField(const TrackerReport& report, const std::string& name)
{
    // Example: for "OSType=Win" and the name "OSType", the length 10 is greater than 6, character
    // 6 is '=', and the prefix matches, so the result is "Win". "OSTypeX=1" fails the '=' test.
    // The first match wins, and "OSType=" gives "".
    for (const std::string& entry : report.extraFields)
        if (entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0)
            return entry.substr(name.size() + 1);
    return "";
}

int SendTrackerReport(const ConnectionFactory& connectionClass, TrackerKind kind, const TrackerReport& report,
                      THTTPResponse& response)
{
    std::unique_ptr<THTTPSendReport> submitter;
    // A kind outside these cases leaves the submitter null, and the result is trUnknown.
    switch (kind) {
    case TrackerKind::Bugzilla: submitter = std::make_unique<THTTPBugzillaSendReport>(connectionClass); break;
    case TrackerKind::FogBugz: submitter = std::make_unique<THTTPFogBugzSendReport>(connectionClass); break;
    case TrackerKind::Mantis: submitter = std::make_unique<THTTPMantisSendReport>(connectionClass); break;
    }
    return submitter ? submitter->Send(report, response) : trUnknown;
}

} // namespace scryer
