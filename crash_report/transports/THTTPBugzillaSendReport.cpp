/*
 * Sends a crash report to a Bugzilla tracker through one connection, in a fixed order of page
 * exchanges. It logs in, then searches the product for the report's class name and identifier. If
 * no bug is found, it creates one and posts an attachment; otherwise it fills the found bug's edit
 * form and posts it with the comment field taken from that page. Each step fills the same
 * TrackerForm after a SetRequest, sends it with Exchange, and stops at the first failure with that
 * step's code. A bug offering "reopen" ends with trClosed.
 */
#include "crash_report/transports/THTTPBugzillaSendReport.h"

#include "crash_report/transports/HtmlScraping.h"
#include "crash_report/transports/TrackerForm.h"

namespace scryer {

int THTTPBugzillaSendReport::SendFlow(THTTPConnectionBase& c, const TrackerReport& r, THTTPResponse& response)
{
    TrackerForm f(c.Response());
    // Login goes as a urlencoded POST carrying the credentials with the project.
    f.SetRequest("enter_bug.cgi", RequestMethod::PostUrlEncoded);
    f.AddField("project", r.project);
    f.AddField("Bugzilla_login", r.user);
    f.AddField("Bugzilla_password", r.password);
    if (!Exchange(c, f, response, false, "enter_bug.cgi", {"relogin.cgi"}))
        return trLogin;

    c.Progress(4, 0);
    f.SetRequest("buglist.cgi", RequestMethod::Get);
    f.AddField("query_format", "specific");
    f.AddField("order", "relevance desc");
    f.AddField("bug_status", "__all__");
    f.AddField("product", r.project);
    // The search asks for every status and for relevance order, across the whole product.
    f.AddSearchField("content", r.className, r.identifier);
    if (!Exchange(c, f, response, false, "buglist.cgi", {"href=\"query.cgi?"}))
        return trSearch;

    // A search page with no link to a bug means there is no matching bug, so a new bug is created;
    // otherwise the linked bug is updated.
    if (!PageHas(c, "show_bug.cgi?id=")) {
        c.Progress(3, 0);
        f.SetRequest("enter_bug.cgi", RequestMethod::Get);
        f.AddField("product", r.project);
        // The product's entry page is fetched first, so the post that follows can copy the fields
        // and selected options offered on that page.
        if (!Exchange(c, f, response, false, "", {"action=\"post_bug.cgi\""}))
            return trProject;
        f.SetRequest("post_bug.cgi", RequestMethod::PostUrlEncoded);
        f.AddInputField("product");
        for (const char* name :
             {"version", "component", "rep_platform", "op_sys", "priority", "bug_severity", "target_milestone"})
            f.AddSelectedOptionField(name);
        f.AddInputField("bug_status");
        f.AddField("assigned_to", r.assignee);
        for (const char* name : {"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"})
            f.AddInputField(name);
        // The title is built from the report's version, class name and identifier, the same values
        // used in the search.
        f.AddTitleField("short_desc", r.version, r.className, r.identifier);
        f.AddField("comment", r.message);
        for (const char* name : {"keywords", "dependson", "blocked"})
            f.AddInputField(name);
        f.AddField("form_name", "enter_bug");
        if (!Exchange(c, f, response, true, "post_bug.cgi", {"show_bug.cgi?id="}))
            return trCreate;

        // The attachment form goes even without a file, then without its file field.
        f.SetRequest("attachment.cgi", RequestMethod::PostMultipart);
        // The new bug's number is read from the "id" input of the page that post_bug.cgi returned;
        // if that input is missing, the field is sent empty.
        f.AddField("bugid", InputValue(c.Response().body, "id").value_or(""));
        f.AddField("action", "insert");
        f.AddField("description", "FILE");
        f.AddField("contenttypemethod", "list");
        f.AddField("contenttypeselection", "application/octet-stream");
        f.AddField("contenttypeentry", "");
        for (const char* name : {"flag_type-1", "flag_type-2", "flag_type-3", "flag_type-4"})
            f.AddField(name, "X");
        f.AddField("comment", "");
        if (!r.attachment.empty())
            f.AddFile("data", r.attachment);
        // A failed attachment upload returns trCreate, the same code as a failed creation.
        return Exchange(c, f, response, true, "attachment.cgi", {"attachment.cgi"}) ? trDone : trCreate;
    }

    c.Progress(5, 0);
    // The bug number is taken from the text after the "show_bug.cgi?id=" link in the search
    // results.
    const std::string issue = TextAfter(c.Response().body, "show_bug.cgi?id=", 1);
    f.SetRequest("show_bug.cgi", RequestMethod::Get);
    f.AddField("id", issue);
    if (!Exchange(c, f, response, false, "", {"name=\"form_name\""}))
        return trUpdate;
    f.SetRequest("process_bug.cgi", RequestMethod::PostUrlEncoded);
    // When AddCountedField returns false, the flow ends with trDone and posts no update.
    if (!f.AddCountedField("short_desc"))
        return trDone;
    // A page that offers a "reopen" choice is treated as a closed bug; it gets trClosed and no
    // comment.
    if (PageHas(c, "value=\"reopen\""))
        return trClosed;
    for (const char* name : {"delta_ts", "longdesclength", "id", "alias"})
        f.AddInputField(name);
    for (const char* name :
         {"product", "component", "rep_platform", "op_sys", "version", "priority", "bug_severity", "target_milestone"})
        f.AddSelectedOptionField(name);
    for (const char* name : {"newcc", "cc", "qa_contact", "bug_file_loc", "status_whiteboard", "keywords"})
        f.AddInputField(name);
    f.AddField("flag_type-6", "X");
    f.AddInputField("requestee_type-6");
    f.AddInputField("dependson");
    f.AddInputField("blocked");
    f.AddTextareaField("comment");
    // With knob set to "none", the bug's status is left as it is while the other fields are
    // posted.
    f.AddField("knob", "none");
    f.AddSelectedOptionField("resolution");
    for (const char* name : {"dup_id", "assigned_to", "form_name"})
        f.AddInputField(name);
    return Exchange(c, f, response, true, "process_bug.cgi", {"show_bug.cgi?id="}) ? trDone : trUpdate;
}

} // namespace scryer
