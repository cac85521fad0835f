#include "crash_report/transports/THTTPBugzillaSendReport.h"

#include "crash_report/transports/HtmlScraping.h"

namespace scryer {

int THTTPBugzillaSendReport::SendFlow(THTTPConnectionBase& c, const TrackerReport& r, THTTPResponse& response)
{
    c.SetRequest("enter_bug.cgi", RequestMethod::PostUrlEncoded);
    c.AddField("project", r.project);
    c.AddField("Bugzilla_login", r.user);
    c.AddField("Bugzilla_password", r.password);
    if (!Exchange(c, response, false, "enter_bug.cgi", {"relogin.cgi"}))
        return trLogin;

    c.Progress(4, 0);
    c.SetRequest("buglist.cgi", RequestMethod::Get);
    c.AddField("query_format", "specific");
    c.AddField("order", "relevance desc");
    c.AddField("bug_status", "__all__");
    c.AddField("product", r.project);
    c.AddSearchField("content", r.className, r.identifier);
    if (!Exchange(c, response, false, "buglist.cgi", {"href=\"query.cgi?"}))
        return trSearch;

    if (!PageHas(c, "show_bug.cgi?id=")) {
        c.Progress(3, 0);
        c.SetRequest("enter_bug.cgi", RequestMethod::Get);
        c.AddField("product", r.project);
        if (!Exchange(c, response, false, "", {"action=\"post_bug.cgi\""}))
            return trProject;
        c.SetRequest("post_bug.cgi", RequestMethod::PostUrlEncoded);
        c.AddInputField("product");
        for (const char* name :
             {"version", "component", "rep_platform", "op_sys", "priority", "bug_severity", "target_milestone"})
            c.AddSelectedOptionField(name);
        c.AddInputField("bug_status");
        c.AddField("assigned_to", r.assignee);
        for (const char* name : {"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"})
            c.AddInputField(name);
        c.AddTitleField("short_desc", r.version, r.className, r.identifier);
        c.AddField("comment", r.message);
        for (const char* name : {"keywords", "dependson", "blocked"})
            c.AddInputField(name);
        c.AddField("form_name", "enter_bug");
        if (!Exchange(c, response, true, "post_bug.cgi", {"show_bug.cgi?id="}))
            return trCreate;

        // The attachment form goes even without a file, then without its file field.
        c.SetRequest("attachment.cgi", RequestMethod::PostMultipart);
        c.AddField("bugid", InputValue(c.Response().body, "id").value_or(""));
        c.AddField("action", "insert");
        c.AddField("description", "FILE");
        c.AddField("contenttypemethod", "list");
        c.AddField("contenttypeselection", "application/octet-stream");
        c.AddField("contenttypeentry", "");
        for (const char* name : {"flag_type-1", "flag_type-2", "flag_type-3", "flag_type-4"})
            c.AddField(name, "X");
        c.AddField("comment", "");
        if (!r.attachment.empty())
            c.AddFile("data", r.attachment);
        return Exchange(c, response, true, "attachment.cgi", {"attachment.cgi"}) ? trDone : trCreate;
    }

    c.Progress(5, 0);
    const std::string issue = TextAfter(c.Response().body, "show_bug.cgi?id=", 1);
    c.SetRequest("show_bug.cgi", RequestMethod::Get);
    c.AddField("id", issue);
    if (!Exchange(c, response, false, "", {"name=\"form_name\""}))
        return trUpdate;
    c.SetRequest("process_bug.cgi", RequestMethod::PostUrlEncoded);
    if (!c.AddCountedField("short_desc"))
        return trDone;
    if (PageHas(c, "value=\"reopen\""))
        return trClosed;
    for (const char* name : {"delta_ts", "longdesclength", "id", "alias"})
        c.AddInputField(name);
    for (const char* name :
         {"product", "component", "rep_platform", "op_sys", "version", "priority", "bug_severity", "target_milestone"})
        c.AddSelectedOptionField(name);
    for (const char* name : {"newcc", "cc", "qa_contact", "bug_file_loc", "status_whiteboard", "keywords"})
        c.AddInputField(name);
    c.AddField("flag_type-6", "X");
    c.AddInputField("requestee_type-6");
    c.AddInputField("dependson");
    c.AddInputField("blocked");
    c.AddTextareaField("comment");
    c.AddField("knob", "none");
    c.AddSelectedOptionField("resolution");
    for (const char* name : {"dup_id", "assigned_to", "form_name"})
        c.AddInputField(name);
    return Exchange(c, response, true, "process_bug.cgi", {"show_bug.cgi?id="}) ? trDone : trUpdate;
}

} // namespace scryer
