// Filing a crash as an issue in a bug tracker through the tracker's own web pages: log in, search
// for an issue that carries this exception's identifier, then create it with the report archive
// attached or raise the occurrence count in its title. Each tracker is one subclass running its
// page flow on a connection made by the factory it is given.
#pragma once

#include "crash_report/transports/THTTPConnectionBase.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace scryer {

class TrackerForm;

// Results of a submission.
enum TrackerResult : int {
    trDone = 0,    // created, updated, or the count is at its limit
    trClosed = 1,  // the issue exists and is closed
    trUnknown = 2, // the connection failed (an exception)
    trLogin = 3,   // login failed
    trProject = 4, // project (or a named option) selection failed
    trSearch = 5,  // search failed
    trCreate = 6,  // creating failed
    trUpdate = 7,  // updating failed
};

// What a submission sends, in the order the trackers take it.
struct TrackerReport {
    std::string version;    // the application's version text
    std::string className;  // exception class name
    std::string message;    // exception message
    std::string identifier; // exception ID
    std::string trackerUrl; // with credentials and port, when any
    std::string proxyUrl;   // empty: no proxy
    std::string user, password;
    std::string project, category, assignee;
    std::string attachment;               // archive path; empty: none
    std::vector<std::string> extraFields; // name=value: FogBugzTrialID, OSType, OSBuild, ReproduceText
};

// Makes an unopened connection for (tracker URL, proxy URL); the submitter opens it.
using ConnectionFactory =
    std::function<std::unique_ptr<THTTPConnectionBase>(const std::string& url, const std::string& proxy)>;

class THTTPSendReport {
public:
    explicit THTTPSendReport(ConnectionFactory connectionClass) : connectionClass_(std::move(connectionClass)) {}
    virtual ~THTTPSendReport() = default;

    // Runs the tracker's flow on a new connection and closes it. Never throws: a connection that
    // raises ends the submission with trUnknown and its message as the response's error text.
    // `response` keeps the last status, page and error.
    int Send(const TrackerReport& report, THTTPResponse& response);

protected:
    virtual int SendFlow(THTTPConnectionBase& c, const TrackerReport& report, THTTPResponse& response) = 0;

    // Sends the form's request; true when it went through and the page is `document` (any when
    // empty) holding one of `marks` (none given: any page).
    static bool Exchange(THTTPConnectionBase& c, const TrackerForm& form, THTTPResponse& response, bool withProgress,
                         const std::string& document, std::initializer_list<const char*> marks);
    static bool PageHas(const THTTPConnectionBase& c, const std::string& text);
    // The value of extra field `name`, "" when absent.
    static std::string ExtraField(const TrackerReport& report, const std::string& name);

private:
    ConnectionFactory connectionClass_;
};

enum class TrackerKind { Bugzilla, FogBugz, Mantis };

// Creates the submitter of `kind` on `connectionClass`, runs Send, frees it. Never throws.
int SendTrackerReport(const ConnectionFactory& connectionClass, TrackerKind kind, const TrackerReport& report,
                      THTTPResponse& response);

} // namespace scryer
