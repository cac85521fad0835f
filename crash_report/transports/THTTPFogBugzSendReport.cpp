/*
 * Files a report in FogBugz through its web pages: it logs in, searches for the exception's class
 * and identifier with closed bugs included, and then either creates a bug or raises the count in
 * an existing bug's title. One TrackerForm is reused for every request. It reads the connection's
 * current response by reference, so each scraped field comes from the page the previous Exchange
 * returned, and a form is only built after that page has arrived. Each step that fails ends the
 * flow with its own TrackerResult.
 */
#include "crash_report/transports/THTTPFogBugzSendReport.h"

#include "crash_report/transports/HtmlScraping.h"
#include "crash_report/transports/TrackerForm.h"

namespace scryer {

namespace {

const char* const kEditInputs[] = {"command",           "dtTimeStamp",    "ixBug",        "ixBugEventLatest",
                                   "ixPersonLastOwner", "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"};

} // namespace

int THTTPFogBugzSendReport::SendFlow(THTTPConnectionBase& c, const TrackerReport& r, THTTPResponse& response)
{
    TrackerForm f(c.Response());
    f.SetRequest("default.asp", RequestMethod::PostUrlEncoded);
    f.AddField("pre", "preLogon");
    f.AddField("sPerson", r.user);
    f.AddField("sPassword", r.password);
    f.AddField("fRememberPassword", "0");
    // The trial ID is sent only when the extra field has a value, so an empty entry adds no ID
    // field.
    const std::string account = ExtraField(r, "FogBugzTrialID");
    if (!account.empty())
        f.AddField("ID", account);
    // Login counts as done only when the answer is default.asp and holds a log-off link.
    if (!Exchange(c, f, response, false, "default.asp", {"pre=preLogOff"}))
        return trLogin;

    c.Progress(4, 0);
    f.SetRequest("default.asp", RequestMethod::Get);
    f.AddField("pre", "preSearch");
    f.AddField("pg", "pgList");
    f.AddField("pgBack", "pgSearch");
    f.AddField("search", "1");
    f.AddField("bAlsoSearchClosedBugs", "ON");
    f.AddSearchField("searchFor", r.className, r.identifier);
    if (!Exchange(c, f, response, false, "default.asp", {"searchFor="}))
        return trSearch;

    // When the search page has neither kind of edit link, no matching bug exists and a new one is
    // created.
    if (!PageHas(c, "default.asp?pg=pgeditbug") && !PageHas(c, "default.asp?pgx=EV&amp;ixBug=")) {
        c.Progress(3, 0);
        f.SetRequest("default.asp", RequestMethod::Get);
        f.AddField("command", "new");
        f.AddField("pg", "pgEditBug");
        if (!Exchange(c, f, response, false, "default.asp", {}))
            return trCreate;
        // Built after the new-bug page has arrived, so the scraped hidden inputs and selected
        // options come from that page.
        f.SetRequest("default.asp?pre=preSubmitBug", RequestMethod::PostMultipart);
        for (const char* name : kEditInputs)
            f.AddInputField(name);
        f.AddTitleField("sTitle", r.version, r.className, r.identifier);
        f.AddField("sEvent", r.message);
        f.AddOptionField("ixProject", r.project);
        f.AddOptionField("ixArea", r.project + ": " + r.category);
        // With no assignee named, the owner preselected on the page is sent back.
        if (r.assignee.empty())
            f.AddSelectedOptionField("ixPersonAssignedTo");
        else
            f.AddOptionField("ixPersonAssignedTo", r.assignee);
        f.AddSelectedOptionField("ixCategory");
        f.AddSelectedOptionField("ixFixFor");
        f.AddField("ixPriority", "1");
        f.AddInputField("sDueDate");
        f.AddInputField("sDueTime");
        f.AddField("hrsCurrEstNew", "");
        f.AddInputField("hrsElapsedNew");
        if (!r.attachment.empty())
            f.AddFile("File1", r.attachment);
        // The multipart upload is the only request sent with progress, and it succeeds when the
        // answer offers a resolve command.
        return Exchange(c, f, response, true, "default.asp", {"command=resolve"}) ? trDone : trCreate;
    }

    c.Progress(5, 0);
    // The bug number is read from the search results before the edit page replaces them.
    const std::string issue = TextAfter(c.Response().body, "ixBug=", 1);
    f.SetRequest("default.asp", RequestMethod::Get);
    f.AddField("pg", "pgEditBug");
    f.AddField("command", "edit");
    f.AddField("ixBug", issue);
    // An empty document name accepts any page, as long as it has the OK button.
    if (!Exchange(c, f, response, false, "", {"name=\"OK\""}))
        return trUpdate;
    f.SetRequest("default.asp?pre=preSubmitBug", RequestMethod::PostMultipart);
    // A missing title or a count already at its limit ends the flow as done, without any post.
    if (!f.AddCountedField("sTitle"))
        return trDone;
    // A release-notes link on the edit page marks the bug as closed; it is checked only after the
    // count, so a closed bug at the limit still yields trDone.
    if (PageHas(c, "default.asp?pg=pgEditReleaseNotes"))
        return trClosed;
    // Every other field goes back with the value the page shows, so the post changes only the
    // title's count.
    for (const char* name : kEditInputs)
        f.AddInputField(name);
    f.AddInputField("sEvent");
    for (const char* name : {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"})
        f.AddSelectedOptionField(name);
    for (const char* name : {"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew"})
        f.AddInputField(name);
    return Exchange(c, f, response, true, "default.asp", {"command=resolve"}) ? trDone : trUpdate;
}

} // namespace scryer
