/*
 * Files a report in Mantis through its web pages: it logs in, selects the project, searches, and
 * then either fills the advanced report page with the archive attached or raises the count in the
 * summary of the issue it found. The form reads the connection's current response, so each request
 * is built only after the page it scrapes has arrived. Values from the report go out converted to
 * UTF-8, and values scraped from the pages are echoed unchanged. Each failing step returns its own
 * TrackerResult.
 */
#include "crash_report/transports/THTTPMantisSendReport.h"

#include "crash_report/base/Utf8Encode.h"
#include "crash_report/transports/HtmlScraping.h"
#include "crash_report/transports/TrackerForm.h"

namespace scryer {

int THTTPMantisSendReport::SendFlow(THTTPConnectionBase& c, const TrackerReport& r, THTTPResponse& response)
{
    TrackerForm f(c.Response());
    // Every value taken from the report goes through this conversion before it is sent.
    auto utf8 = [](const std::string& text) { return AnsiToUtf8(text); };
    const std::string project = utf8(r.project), category = utf8(r.category), assignee = utf8(r.assignee);

    f.SetRequest("login.php", RequestMethod::PostUrlEncoded);
    f.AddField("return", "login_select_proj_page.php");
    f.AddField("username", utf8(r.user));
    f.AddField("password", utf8(r.password));
    // Login succeeds only when the project-selection page arrives with its project_id list.
    if (!Exchange(c, f, response, false, "login_select_proj_page.php", {"name=\"project_id\""}))
        return trLogin;

    c.Progress(3, 0);
    f.SetRequest("set_project.php", RequestMethod::PostUrlEncoded);
    f.AddOptionField("project_id", project);
    // The selection counts as done when my_view_page.php lists the project as option text after
    // either ">" or a blank, e.g. ">Core</option>" or " Core</option>". The temporary strings live
    // until Exchange returns.
    if (!Exchange(c, f, response, false, "my_view_page.php",
                  {(">" + project + "</option>").c_str(), (" " + project + "</option>").c_str()}))
        return trProject;

    c.Progress(4, 0);
    f.SetRequest("view_all_set.php?f=3", RequestMethod::PostUrlEncoded);
    f.AddField("type", "1");
    f.AddField("page_number", "1");
    f.AddField("view_type", "simple");
    f.AddField("search", utf8(SearchFieldValue(r.className, r.identifier)));
    if (!Exchange(c, f, response, false, "view_all_bug_page.php",
                  {"name=\"reset_query_button\"", "name=\"source_query_id\""}))
        return trSearch;

    // With neither update link on the results page, no matching issue exists.
    if (!PageHas(c, "bug_update_page.php?bug_id=") && !PageHas(c, "bug_update_advanced_page.php?bug_id=")) {
        f.SetRequest("bug_report_advanced_page.php", RequestMethod::Get);
        // Only the advanced report page is accepted, recognised by its file input.
        if (!Exchange(c, f, response, false, "", {"name=\"file\" type=\"file\""}))
            return trCreate;
        f.SetRequest("bug_report.php", RequestMethod::PostMultipart);
        f.AddInputField("m_id");
        f.AddInputField("project_id");
        // When the named handler or category is missing, the page's selected option is sent
        // instead.
        f.AddOptionField("handler_id", assignee);
        f.AddOptionField("category", category);
        f.AddField("reproducibility", "10");
        f.AddSelectedOptionField("severity");
        f.AddSelectedOptionField("priority");
        f.AddInputField("platform");
        f.AddField("os", utf8(ExtraField(r, "OSType")));
        f.AddField("os_build", utf8(ExtraField(r, "OSBuild")));
        f.AddField("build", utf8(r.version));
        f.AddField("summary", utf8(TitleFieldValue(r.version, r.className, r.identifier)));
        f.AddField("description", utf8(r.message));
        f.AddField("steps_to_reproduce", utf8(ExtraField(r, "ReproduceText")));
        f.AddField("additional_info", "");
        f.AddField("view_state", "10");
        f.AddInputField("report_stay");
        if (!r.attachment.empty())
            f.AddFile("file", r.attachment);
        // Creation succeeds when bug_report.php answers with a link to the new issue's view page.
        return Exchange(c, f, response, true, "bug_report.php", {"href=\"view.php?id="}) ? trDone : trCreate;
    }

    c.Progress(5, 0);
    // The issue id comes from the simple update link, or from the advanced one when the simple
    // link yields nothing.
    std::string issue = TextAfter(c.Response().body, "bug_update_page.php?bug_id=", 1);
    if (issue.empty())
        issue = TextAfter(c.Response().body, "bug_update_advanced_page.php?bug_id=", 1);
    f.SetRequest("bug_update_page.php", RequestMethod::Get);
    f.AddField("bug_id", issue);
    if (!Exchange(c, f, response, false, "", {"name=\"severity\""}))
        return trUpdate;
    f.SetRequest("bug_update.php", RequestMethod::PostUrlEncoded);
    // The summary holds the count; when it is missing or already at its limit, nothing is posted
    // and the result is trDone.
    if (!f.AddCountedField("summary"))
        return trDone;
    // A selected status of 80 or 90 ends the flow as closed, and this is checked only after the
    // count.
    const auto status = SelectedOptionValue(c.Response().body, "status");
    if (status && (*status == "80" || *status == "90"))
        return trClosed;
    f.AddField("bug_id", issue);
    f.AddInputField("update_mode");
    for (const char* name : {"category", "severity", "reproducibility", "reporter_id", "view_state", "handler_id",
                             "priority", "resolution"})
        f.AddSelectedOptionField(name);
    // Text areas are read from the raw body so that their line breaks survive the round trip.
    for (const char* name : {"description", "additional_information", "bugnote_text"})
        f.AddTextareaField(name);
    // Besides the expected answer, a response already on view.php that holds the issue link also
    // counts as done.
    return Exchange(c, f, response, true, "bug_update.php", {"href=\"view.php?id="}) ||
                   c.ResponseMatches("view.php", "href=\"view.php?id=", "")
               ? trDone
               : trUpdate;
}

} // namespace scryer
