#include "crash_report/transports/THTTPFogBugzSendReport.h"

#include "crash_report/transports/HtmlScraping.h"

namespace scryer {

namespace {

const char* const kEditInputs[] = {"command",           "dtTimeStamp",    "ixBug",        "ixBugEventLatest",
                                   "ixPersonLastOwner", "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"};

} // namespace

int THTTPFogBugzSendReport::SendFlow(THTTPConnectionBase& c, const TrackerReport& r, THTTPResponse& response)
{
    c.SetRequest("default.asp", RequestMethod::PostUrlEncoded);
    c.AddField("pre", "preLogon");
    c.AddField("sPerson", r.user);
    c.AddField("sPassword", r.password);
    c.AddField("fRememberPassword", "0");
    const std::string account = ExtraField(r, "FogBugzTrialID");
    if (!account.empty())
        c.AddField("ID", account);
    if (!Exchange(c, response, false, "default.asp", {"pre=preLogOff"}))
        return trLogin;

    c.Progress(4, 0);
    c.SetRequest("default.asp", RequestMethod::Get);
    c.AddField("pre", "preSearch");
    c.AddField("pg", "pgList");
    c.AddField("pgBack", "pgSearch");
    c.AddField("search", "1");
    c.AddField("bAlsoSearchClosedBugs", "ON");
    c.AddSearchField("searchFor", r.className, r.identifier);
    if (!Exchange(c, response, false, "default.asp", {"searchFor="}))
        return trSearch;

    if (!PageHas(c, "default.asp?pg=pgeditbug") && !PageHas(c, "default.asp?pgx=EV&amp;ixBug=")) {
        c.Progress(3, 0);
        c.SetRequest("default.asp", RequestMethod::Get);
        c.AddField("command", "new");
        c.AddField("pg", "pgEditBug");
        if (!Exchange(c, response, false, "default.asp", {}))
            return trCreate;
        c.SetRequest("default.asp?pre=preSubmitBug", RequestMethod::PostMultipart);
        for (const char* name : kEditInputs)
            c.AddInputField(name);
        c.AddTitleField("sTitle", r.version, r.className, r.identifier);
        c.AddField("sEvent", r.message);
        c.AddOptionField("ixProject", r.project);
        c.AddOptionField("ixArea", r.project + ": " + r.category);
        if (r.assignee.empty())
            c.AddSelectedOptionField("ixPersonAssignedTo");
        else
            c.AddOptionField("ixPersonAssignedTo", r.assignee);
        c.AddSelectedOptionField("ixCategory");
        c.AddSelectedOptionField("ixFixFor");
        c.AddField("ixPriority", "1");
        c.AddInputField("sDueDate");
        c.AddInputField("sDueTime");
        c.AddField("hrsCurrEstNew", "");
        c.AddInputField("hrsElapsedNew");
        if (!r.attachment.empty())
            c.AddFile("File1", r.attachment);
        return Exchange(c, response, true, "default.asp", {"command=resolve"}) ? trDone : trCreate;
    }

    c.Progress(5, 0);
    const std::string issue = TextAfter(c.Response().body, "ixBug=", 1);
    c.SetRequest("default.asp", RequestMethod::Get);
    c.AddField("pg", "pgEditBug");
    c.AddField("command", "edit");
    c.AddField("ixBug", issue);
    if (!Exchange(c, response, false, "", {"name=\"OK\""}))
        return trUpdate;
    c.SetRequest("default.asp?pre=preSubmitBug", RequestMethod::PostMultipart);
    if (!c.AddCountedField("sTitle"))
        return trDone;
    if (PageHas(c, "default.asp?pg=pgEditReleaseNotes"))
        return trClosed;
    for (const char* name : kEditInputs)
        c.AddInputField(name);
    c.AddInputField("sEvent");
    for (const char* name : {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"})
        c.AddSelectedOptionField(name);
    for (const char* name : {"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew"})
        c.AddInputField(name);
    return Exchange(c, response, true, "default.asp", {"command=resolve"}) ? trDone : trUpdate;
}

} // namespace scryer
