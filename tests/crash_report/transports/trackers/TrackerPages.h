// Small pages of the three trackers, as their forms look to a logged-in user, keyed by request.
// `known` adds the search hit of an issue already filed with count 1.
#pragma once

#include "tests/crash_report/transports/trackers/FakeTrackerConnection.h"

namespace scryer::testing {

// The counted title of the issue the `known` pages already hold. It is built from
// SampleTrackerReport's version "1.2", class "EFoo" and identifier "ID42", with count 1, so the
// search for "EFoo (ID42)" finds it and the update must send count 2.
constexpr const char* kKnownTitle = "[v1.2 - 1]: EFoo (ID42)";
// A text area as the tracker shows it: line breaks, blanks around "=", an entity.
constexpr const char* kDescriptionHtml = "first line\r\nwidth = 3 &amp; more\r\nlast";
// What an update must send back for kDescriptionHtml: the entity turned back into "&", with the
// line breaks and the blanks around "=" kept as they were.
constexpr const char* kDescriptionText = "first line\r\nwidth = 3 & more\r\nlast";

// A report with every part set; the attachment is a path the fake never opens.
inline TrackerReport SampleTrackerReport()
{
    // Every field is set so each tracker's form can be filled from it. Tests copy this and change
    // single fields to reach other paths.
    TrackerReport r;
    r.version = "1.2";
    r.className = "EFoo";
    r.message = "Access violation";
    r.identifier = "ID42";
    r.trackerUrl = "http://tracker.test/bugs/";
    r.user = "reporter";
    r.password = "pw";
    r.project = "Brisavel";
    r.category = "Crashes";
    // Empty assignee: the form's selected assignee is kept, for example FogBugz keeps
    // ixPersonAssignedTo "2".
    r.assignee = "";
    r.attachment = "C:\\Temp\\BugReport.zip";
    // Entries are "name=value" and their order matters: tests overwrite [0] for the FogBugz
    // account code and back() for the reproduce text. An empty FogBugzTrialID sends no ID field at
    // login; OSType and ReproduceText reach Mantis as "os" and "steps_to_reproduce".
    r.extraFields = {"FogBugzTrialID=", "OSType=Windows 10", "OSBuild=19045", "ReproduceText=click twice"};
    return r;
}

// Maps "METHOD path" to the page served, given as the document it comes back as and its HTML.
// Login, project and search come first. Without `known`, the flow goes on to the advanced report
// form and bug_report.php; with `known`, it goes to bug_update_page.php and bug_update.php.
inline std::map<std::string, FakePage> MantisPages(bool known)
{
    // The selects are shared by the new-issue and update forms. Category "Crashes" is labelled on
    // value "crash", assignee "dev" on value "5", and the pre-selected values ("", "50", "30",
    // "0") are what a name not on the list falls back to.
    const std::string selects =
        "<select name=\"category\"><option value=\"\">(select)</option><option value=\"crash\" "
        "selected>Crashes</option>"
        "</select><select name=\"severity\"><option value=\"50\" selected=\"selected\">minor</option>"
        "<option value=\"80\">crash</option></select><select name=\"priority\"><option value=\"30\" selected>normal"
        "</option></select><select name=\"handler_id\"><option value=\"0\" selected></option><option value=\"5\">dev"
        "</option></select>";
    // The login page selects project 1; the set_project page answers with project 7 selected, the
    // one named "Brisavel". A test sends project "Nowhere" and expects project_id "1" and
    // trProject.
    return {
        {"POST login.php",
         {"login_select_proj_page.php",
          "<form><select name=\"project_id\"><option value=\"1\" selected>Other</option><option value=\"7\">Brisavel"
          "</option><option value=\"8\">Caf\xC3\xA9 app</option></select></form>"}},
        {"POST set_project.php",
         {"my_view_page.php", "<select name=\"project_id\"><option value=\"7\" selected>Brisavel</option>"
                              "<option value=\"8\">Caf\xC3\xA9 app</option></select>"}},
        {"POST view_all_set.php?f=3",
         {"view_all_bug_page.php", std::string("<input type=\"submit\" name=\"reset_query_button\" value=\"Reset\">") +
                                       (known ? "<a href=\"bug_update_page.php?bug_id=42\">edit</a>" : "")}},
        {"GET bug_report_advanced_page.php",
         {"",
          "<form><input type=\"hidden\" name=\"m_id\" value=\"0\"><input type=\"hidden\" name=\"project_id\" "
          "value=\"7\">" +
              selects +
              "<input type=\"text\" name=\"platform\" value=\"Win32\">"
              "<input type=\"hidden\" name=\"report_stay\" value=\"1\"><input name=\"file\" type=\"file\"></form>"}},
        {"POST bug_report.php", {"", "<a href=\"view.php?id=42\">0000042</a>"}},
        {"GET bug_update_page.php",
         {"", std::string("<form><input type=\"hidden\" name=\"bug_id\" value=\"42\"><input type=\"hidden\" "
                          "name=\"update_mode\" value=\"1\"><input type=\"text\" name=\"summary\" value=\"") +
                  kKnownTitle +
                  "\"><select name=\"status\"><option value=\"50\" selected>assigned</option>"
                  "<option value=\"80\">resolved</option></select>" +
                  selects +
                  "<select name=\"reproducibility\"><option value=\"10\" selected>always</option></select>"
                  "<textarea name=\"description\" cols=\"80\">" +
                  kDescriptionHtml +
                  "</textarea>"
                  "<textarea name=\"additional_information\"></textarea><textarea name=\"bugnote_text\"></textarea>"
                  "</form>"}},
        {"POST bug_update.php", {"view.php", "<a href=\"view.php?id=42\">0000042</a> updated"}},
    };
}

// Login is a POST to enter_bug.cgi that succeeds on the "Log out" link. Only `known` adds the
// show_bug.cgi?id=17 hit to the search. The new issue is posted to post_bug.cgi, whose page
// carries id 17, and the attachment then goes separately to attachment.cgi with that id.
inline std::map<std::string, FakePage> BugzillaPages(bool known)
{
    // On show_bug.cgi, the "resolve" knob marks the issue as still open; the closed-issue test
    // swaps it for "REOPEN".
    return {
        {"POST enter_bug.cgi", {"", "<a href=\"relogin.cgi\">Log out</a>"}},
        {"GET buglist.cgi",
         {"", std::string("<a href=\"query.cgi?format=advanced\">Edit search</a>") +
                  (known ? "<a href=\"show_bug.cgi?id=17\">17</a>" : "")}},
        {"GET enter_bug.cgi",
         {"", "<form action=\"post_bug.cgi\"><input type=\"hidden\" name=\"product\" value=\"Brisavel\">"
              "<select name=\"version\"><option value=\"1.2\" selected>1.2</option></select><select name=\"component\">"
              "<option value=\"core\" selected>core</option></select><select name=\"op_sys\"><option value=\"Windows\" "
              "selected>Windows</option></select><input type=\"hidden\" name=\"bug_status\" value=\"NEW\">"
              "<input name=\"cc\" value=\"\"></form>"}},
        {"POST post_bug.cgi",
         {"", "<a href=\"show_bug.cgi?id=17\">Bug 17</a> submitted<input type=\"hidden\" name=\"id\" value=\"17\">"}},
        {"POST attachment.cgi", {"", "<a href=\"attachment.cgi?id=3\">Attachment #3</a> added"}},
        {"GET show_bug.cgi",
         {"", std::string("<form name=\"changeform\"><input type=\"hidden\" name=\"form_name\" value=\"process_bug\">"
                          "<input type=\"hidden\" name=\"delta_ts\" value=\"2026-12-12\"><input name=\"id\" "
                          "value=\"17\"><input name=\"short_desc\" value=\"") +
                  kKnownTitle +
                  "\"><select name=\"product\"><option value=\"Brisavel\" selected>Brisavel</option>"
                  "</select><textarea name=\"comment\">" +
                  kDescriptionHtml +
                  "</textarea>"
                  "<input type=\"radio\" name=\"knob\" value=\"resolve\"></form>"}},
        {"POST process_bug.cgi", {"", "Changes submitted for <a href=\"show_bug.cgi?id=17\">bug 17</a>"}},
    };
}

// All requests go to default.asp, so the GET keys carry a fragment (#preSearch, #new, #edit) to
// tell the pages apart. Creation and update both POST preSubmitBug, and its page with the resolve
// link for case 23 answers both.
inline std::map<std::string, FakePage> FogBugzPages(bool known)
{
    // The fields shared by the new and edit forms. Inbox (project 1, area 10) and "Up For Grabs"
    // (2) are the pre-selected fallbacks. Brisavel is project 4, and area 12 is the option
    // labelled "Brisavel: Crashes".
    const std::string edit =
        "<input type=\"hidden\" name=\"dtTimeStamp\" value=\"1765500000\"><input type=\"hidden\" "
        "name=\"ixBugEventLatest\" value=\"0\"><select name=\"ixProject\"><option value=\"1\" selected>Inbox</option>"
        "<option value=\"4\">Brisavel</option></select><select name=\"ixArea\"><option value=\"10\" selected>Inbox: "
        "Misc</option><option value=\"12\">Brisavel: Crashes</option></select><select name=\"ixPersonAssignedTo\">"
        "<option value=\"2\" selected>Up For Grabs</option><option value=\"3\">Dev One</option></select>"
        "<select name=\"ixCategory\"><option value=\"1\" selected>Bug</option></select><select name=\"ixFixFor\">"
        "<option value=\"1\" selected>Undecided</option></select><select name=\"ixPriority\"><option value=\"3\" "
        "selected>3</option></select>";
    // The search hit links to the edit form of case 23 only when `known` is set.
    return {
        {"POST default.asp#preLogon", {"", "<a href=\"default.asp?pre=preLogOff\">Log Off</a>"}},
        {"GET default.asp#preSearch",
         {"", std::string("<a href=\"default.asp?pg=pgList&amp;searchFor=EFoo\">again</a>") +
                  (known ? "<a href=\"default.asp?pg=pgEditBug&amp;command=edit&amp;ixBug=23\">23</a>" : "")}},
        {"GET default.asp#new",
         {"", "<form><input type=\"hidden\" name=\"command\" value=\"new\"><input type=\"hidden\" name=\"ixBug\" "
              "value=\"0\">" +
                  edit + "<input type=\"file\" name=\"File1\"></form>"}},
        {"POST default.asp?pre=preSubmitBug", {"", "<a href=\"default.asp?command=resolve&amp;ixBug=23\">Resolve</a>"}},
        {"GET default.asp#edit",
         {"", std::string("<form><input type=\"hidden\" name=\"command\" value=\"edit\"><input type=\"hidden\" "
                          "name=\"ixBug\" value=\"23\"><input type=\"text\" name=\"sTitle\" value=\"") +
                  kKnownTitle + "\">" + edit + "<input type=\"submit\" name=\"OK\" value=\"OK\"></form>"}},
    };
}

} // namespace scryer::testing
