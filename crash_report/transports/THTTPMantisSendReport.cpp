#include "crash_report/transports/THTTPMantisSendReport.h"

#include "crash_report/base/Utf8Encode.h"
#include "crash_report/transports/HtmlScraping.h"

namespace scryer {

int THTTPMantisSendReport::SendFlow(THTTPConnectionBase& c, const TrackerReport& r, THTTPResponse& response)
{
    auto utf8 = [](const std::string& text) { return AnsiToUtf8(text); };
    const std::string project = utf8(r.project), category = utf8(r.category), assignee = utf8(r.assignee);

    c.SetRequest("login.php", RequestMethod::PostUrlEncoded);
    c.AddField("return", "login_select_proj_page.php");
    c.AddField("username", utf8(r.user));
    c.AddField("password", utf8(r.password));
    if (!Exchange(c, response, false, "login_select_proj_page.php", {"name=\"project_id\""}))
        return trLogin;

    c.Progress(3, 0);
    c.SetRequest("set_project.php", RequestMethod::PostUrlEncoded);
    c.AddOptionField("project_id", project);
    if (!Exchange(c, response, false, "my_view_page.php",
                  {(">" + project + "</option>").c_str(), (" " + project + "</option>").c_str()}))
        return trProject;

    c.Progress(4, 0);
    c.SetRequest("view_all_set.php?f=3", RequestMethod::PostUrlEncoded);
    c.AddField("type", "1");
    c.AddField("page_number", "1");
    c.AddField("view_type", "simple");
    c.AddField("search", utf8(SearchFieldValue(r.className, r.identifier)));
    if (!Exchange(c, response, false, "view_all_bug_page.php",
                  {"name=\"reset_query_button\"", "name=\"source_query_id\""}))
        return trSearch;

    if (!PageHas(c, "bug_update_page.php?bug_id=") && !PageHas(c, "bug_update_advanced_page.php?bug_id=")) {
        c.SetRequest("bug_report_advanced_page.php", RequestMethod::Get);
        if (!Exchange(c, response, false, "", {"name=\"file\" type=\"file\""}))
            return trCreate;
        c.SetRequest("bug_report.php", RequestMethod::PostMultipart);
        c.AddInputField("m_id");
        c.AddInputField("project_id");
        c.AddOptionField("handler_id", assignee);
        c.AddOptionField("category", category);
        c.AddField("reproducibility", "10");
        c.AddSelectedOptionField("severity");
        c.AddSelectedOptionField("priority");
        c.AddInputField("platform");
        c.AddField("os", utf8(ExtraField(r, "OSType")));
        c.AddField("os_build", utf8(ExtraField(r, "OSBuild")));
        c.AddField("build", utf8(r.version));
        c.AddField("summary", utf8(TitleFieldValue(r.version, r.className, r.identifier)));
        c.AddField("description", utf8(r.message));
        c.AddField("steps_to_reproduce", utf8(ExtraField(r, "ReproduceText")));
        c.AddField("additional_info", "");
        c.AddField("view_state", "10");
        c.AddInputField("report_stay");
        if (!r.attachment.empty())
            c.AddFile("file", r.attachment);
        return Exchange(c, response, true, "bug_report.php", {"href=\"view.php?id="}) ? trDone : trCreate;
    }

    c.Progress(5, 0);
    std::string issue = TextAfter(c.Response().body, "bug_update_page.php?bug_id=", 1);
    if (issue.empty())
        issue = TextAfter(c.Response().body, "bug_update_advanced_page.php?bug_id=", 1);
    c.SetRequest("bug_update_page.php", RequestMethod::Get);
    c.AddField("bug_id", issue);
    if (!Exchange(c, response, false, "", {"name=\"severity\""}))
        return trUpdate;
    c.SetRequest("bug_update.php", RequestMethod::PostUrlEncoded);
    if (!c.AddCountedField("summary"))
        return trDone;
    const auto status = SelectedOptionValue(c.Response().body, "status");
    if (status && (*status == "80" || *status == "90"))
        return trClosed;
    c.AddField("bug_id", issue);
    c.AddInputField("update_mode");
    for (const char* name : {"category", "severity", "reproducibility", "reporter_id", "view_state", "handler_id",
                             "priority", "resolution"})
        c.AddSelectedOptionField(name);
    for (const char* name : {"description", "additional_information", "bugnote_text"})
        c.AddTextareaField(name);
    return Exchange(c, response, true, "bug_update.php", {"href=\"view.php?id="}) ||
                   c.ResponseMatches("view.php", "href=\"view.php?id=", "")
               ? trDone
               : trUpdate;
}

} // namespace scryer
