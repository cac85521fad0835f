// The three trackers' page flows on a fake connection serving small tracker pages: creation with
// the attachment, the counted update, closed issues, each step's failure, options that are not on
// the tracker, and connections that raise.
#include "crash_report/options/WebSendProgress.h"
#include "crash_report/transports/THTTPConnection.h"
#include "tests/crash_report/transports/trackers/TrackerPages.h"

#include <gtest/gtest.h>

using namespace scryer;
using namespace scryer::testing;

namespace {

// One tracker's request keys, so the parameterised tests run the same checks on each. A null
// fileField or textarea skips that check: Bugzilla sends its file separately through
// attachment.cgi, and FogBugz has no text area echoed on update.
struct Flow {
    const char* name;
    TrackerKind kind;
    std::map<std::string, FakePage> (*pages)(bool known);
    const char* search;     // key of the search request
    const char* create;     // key of the request that files the issue
    const char* fileField;  // its file field
    const char* update;     // key of the update request
    const char* titleField; // the counted title
    const char* textarea;   // a text area echoed on update
};

// The order is relied on: tests below use kFlows[0], [1] and [2] as Mantis, Bugzilla and FogBugz.
// For FogBugz, create and update share one key.
const Flow kFlows[] = {
    {"Mantis", TrackerKind::Mantis, MantisPages, "POST view_all_set.php?f=3", "POST bug_report.php", "file",
     "POST bug_update.php", "summary", "description"},
    {"Bugzilla", TrackerKind::Bugzilla, BugzillaPages, "GET buglist.cgi", "POST post_bug.cgi", nullptr,
     "POST process_bug.cgi", "short_desc", "comment"},
    {"FogBugz", TrackerKind::FogBugz, FogBugzPages, "GET default.asp#preSearch", "POST default.asp?pre=preSubmitBug",
     "File1", "POST default.asp?pre=preSubmitBug", "sTitle", nullptr},
};

// Each call returns a fresh copy, so a case may change its report without affecting the next.
TrackerReport Report() { return SampleTrackerReport(); }

// One run: a fake tracker, which records every request, plus the response and result of a single
// SendTrackerReport. The result stays -1 until Send is called.
struct Submission {
    FakeTracker tracker;
    THTTPResponse response;
    int result = -1;
    int Send(TrackerKind kind, const TrackerReport& report)
    {
        // The factory hands out connections to this fake, so all requests of the run land in
        // tracker's record.
        result = SendTrackerReport(tracker.Factory(), kind, report, response);
        return result;
    }
};

class Trackers : public ::testing::TestWithParam<Flow> {};

TEST_P(Trackers, FirstSubmissionCreatesTheIssueWithTitleAndAttachment)
{
    const Flow& f = GetParam();
    Submission run;
    run.tracker.routes = f.pages(false);
    ASSERT_EQ(run.Send(f.kind, Report()), trDone);

    const RecordedRequest* search = run.tracker.Find(f.search);
    ASSERT_NE(search, nullptr);
    // The search field's name differs per tracker, so every field of the search request is checked
    // for the class name and identifier in the title's form.
    bool searched = false;
    for (const FormField& field : search->fields)
        searched |= field.value == "EFoo (ID42)";
    EXPECT_TRUE(searched);

    const RecordedRequest* create = run.tracker.Find(f.create);
    ASSERT_NE(create, nullptr);
    ASSERT_NE(create->Field(f.titleField), nullptr);
    // A first filing carries count 1.
    EXPECT_EQ(*create->Field(f.titleField), "[v1.2 - 1]: EFoo (ID42)");
    // The filing request is sent with upload progress reported.
    EXPECT_TRUE(create->withProgress);
    if (f.fileField) {
        ASSERT_EQ(create->files.size(), 1u);
        EXPECT_EQ(create->files[0].first, f.fileField);
        EXPECT_EQ(create->files[0].second, "C:\\Temp\\BugReport.zip");
    }
    // When create and update share a key, as for FogBugz, the lookup uses "none", a key never
    // requested, so the check passes and cannot be confused with the creation.
    EXPECT_EQ(run.tracker.Find(f.update == f.create ? "none" : f.update), nullptr);
    EXPECT_EQ(run.response.statusCode, 200);
}

TEST_P(Trackers, SecondSubmissionRaisesTheCountAndEchoesTheIssue)
{
    const Flow& f = GetParam();
    Submission run;
    // With the known pages, the search hit leads to the edit form, whose title has count 1.
    run.tracker.routes = f.pages(true);
    ASSERT_EQ(run.Send(f.kind, Report()), trDone);
    const RecordedRequest* update = run.tracker.Find(f.update);
    ASSERT_NE(update, nullptr);
    ASSERT_NE(update->Field(f.titleField), nullptr);
    // Count 1 on the form becomes 2 on the update, and no file is attached again.
    EXPECT_EQ(*update->Field(f.titleField), "[v1.2 - 2]: EFoo (ID42)");
    EXPECT_TRUE(update->files.empty());
    if (f.textarea) {
        ASSERT_NE(update->Field(f.textarea), nullptr);
        // The text area's HTML is decoded before it goes back, so kDescriptionHtml returns as
        // kDescriptionText.
        EXPECT_EQ(*update->Field(f.textarea), kDescriptionText);
    }
    EXPECT_EQ(run.tracker.Find(f.create == f.update ? "none" : f.create), nullptr);
}

TEST_P(Trackers, CountAtItsLimitChangesNothing)
{
    const Flow& f = GetParam();
    Submission run;
    run.tracker.routes = f.pages(true);
    // Every page holding the known title gets count 9999 instead; replace only touches the first
    // occurrence in each page. At that count, the submission still ends in trDone but posts no
    // update.
    for (auto& [key, page] : run.tracker.routes) {
        const size_t at = page.html.find(kKnownTitle);
        if (at != std::string::npos)
            page.html.replace(at, std::string(kKnownTitle).size(), "[v1.2 - 9999]: EFoo (ID42)");
    }
    EXPECT_EQ(run.Send(f.kind, Report()), trDone);
    EXPECT_EQ(run.tracker.Find(f.update), nullptr);
}

TEST_P(Trackers, ConnectionThatRaisesEndsTheSubmissionWithItsText)
{
    const Flow& f = GetParam();
    Submission opening;
    // Opening the connection raises before any request. The error text names the host taken from
    // trackerUrl.
    opening.tracker.openRaises = true;
    EXPECT_EQ(opening.Send(f.kind, Report()), trUnknown);
    EXPECT_EQ(opening.response.errorText, "Cannot create an HTTP connection with the host: tracker.test");

    Submission midway;
    midway.tracker.routes = f.pages(false);
    // The search page raises instead, mid-flow. The error text then names that request's key.
    midway.tracker.routes[f.search].raises = true;
    EXPECT_EQ(midway.Send(f.kind, Report()), trUnknown);
    EXPECT_EQ(midway.response.errorText, std::string("connection lost in ") + f.search);
}

// Test names end in the Flow's name (Mantis, Bugzilla, FogBugz).
INSTANTIATE_TEST_SUITE_P(Kinds, Trackers, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

// A closed issue is left alone: no update is posted.
TEST(TrackerClosed, ClosedIssuesAnswerOneAndPostNothing)
{
    struct Case {
        const char* name;
        // A reference into kFlows; the array outlives the loop.
        const Flow& flow;
        const char* page;
        const char* from;
        const char* to;
    } cases[] = {
        {"Mantis status 80", kFlows[0], "GET bug_update_page.php",
         "<option value=\"50\" selected>assigned</option><option value=\"80\">",
         "<option value=\"50\">assigned</option><option value=\"80\" selected>"},
        {"Mantis status 90", kFlows[0], "GET bug_update_page.php", "<option value=\"50\" selected>assigned",
         "<option value=\"90\" SELECTED>closed"},
        {"Bugzilla REOPEN", kFlows[1], "GET show_bug.cgi", "value=\"resolve\"", "value=\"REOPEN\""},
        {"FogBugz release notes", kFlows[2], "GET default.asp#edit", "<input type=\"submit\"",
         "<a href=\"Default.asp?pg=pgEditReleaseNotes&amp;ixBug=23\">notes</a><input type=\"submit\""},
    };
    // Each case edits one page of the known flow so the found issue reads as closed. A Mantis
    // status 80 or 90 is selected, and the upper-case SELECTED shows the attribute is matched
    // without regard to case. Bugzilla offers a REOPEN knob, and FogBugz shows a release-notes
    // link. The result must be trClosed with no update request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Submission run;
        run.tracker.routes = c.flow.pages(true);
        // A reference, so the edit changes the page the fake serves. The ASSERT below stops the
        // case if the text to replace is absent.
        std::string& html = run.tracker.routes[c.page].html;
        const size_t at = html.find(c.from);
        ASSERT_NE(at, std::string::npos);
        html.replace(at, std::string(c.from).size(), c.to);
        EXPECT_EQ(run.Send(c.flow.kind, Report()), trClosed);
        EXPECT_EQ(run.tracker.Find(c.flow.update), nullptr);
    }
}

// Each step's page without its marker (or the request failing) gives that step's code, and the
// response keeps the last page.
TEST(TrackerSteps, EachStepFailsWithItsCode)
{
    // `known` chooses the update path, so the update pages are reached at all. The same FogBugz
    // key gives trCreate without `known` and trUpdate with it.
    struct Case {
        const Flow& flow;
        bool known;
        const char* page;
        int expected;
    } cases[] = {
        {kFlows[0], false, "POST login.php", trLogin},
        {kFlows[0], false, "POST set_project.php", trProject},
        {kFlows[0], false, "POST view_all_set.php?f=3", trSearch},
        {kFlows[0], false, "GET bug_report_advanced_page.php", trCreate},
        {kFlows[0], false, "POST bug_report.php", trCreate},
        {kFlows[0], true, "GET bug_update_page.php", trUpdate},
        {kFlows[0], true, "POST bug_update.php", trUpdate},
        {kFlows[1], false, "POST enter_bug.cgi", trLogin},
        {kFlows[1], false, "GET buglist.cgi", trSearch},
        {kFlows[1], false, "GET enter_bug.cgi", trProject},
        {kFlows[1], false, "POST post_bug.cgi", trCreate},
        {kFlows[1], false, "POST attachment.cgi", trCreate},
        {kFlows[1], true, "GET show_bug.cgi", trUpdate},
        {kFlows[1], true, "POST process_bug.cgi", trUpdate},
        {kFlows[2], false, "POST default.asp#preLogon", trLogin},
        {kFlows[2], false, "GET default.asp#preSearch", trSearch},
        {kFlows[2], false, "POST default.asp?pre=preSubmitBug", trCreate},
        {kFlows[2], true, "GET default.asp#edit", trUpdate},
        {kFlows[2], true, "POST default.asp?pre=preSubmitBug", trUpdate},
    };
    for (const Case& c : cases) {
        // Each page fails in two ways: served without the step's marker, or unreachable, where the
        // fake answers with the error code checked below.
        for (const bool unreachable : {false, true}) {
            SCOPED_TRACE(std::string(c.flow.name) + " " + c.page + (unreachable ? " unreachable" : " no marker"));
            Submission run;
            run.tracker.routes = c.flow.pages(c.known);
            FakePage& page = run.tracker.routes[c.page];
            page.html = "<html>Something went wrong</html>";
            page.unreachable = unreachable;
            EXPECT_EQ(run.Send(c.flow.kind, Report()), c.expected);
            // The last recorded request is the failing one, so the flow stops at the first failing
            // step.
            EXPECT_EQ(run.tracker.requests.back().key, c.page);
            if (unreachable) {
                EXPECT_EQ(run.response.errorCode, 12029);
            } else {
                // With no marker, the response keeps that failing page's body.
                EXPECT_EQ(run.response.body, "<html>Something went wrong</html>");
            }
        }
    }
}

// FogBugz's new-issue form must come back as default.asp.
TEST(TrackerSteps, FogBugzNewFormOnAnotherPageFailsCreation)
{
    Submission run;
    run.tracker.routes = FogBugzPages(false);
    // The form is served as if from login.asp; creation fails before the issue is posted.
    run.tracker.routes["GET default.asp#new"].document = "login.asp";
    EXPECT_EQ(run.Send(TrackerKind::FogBugz, Report()), trCreate);
    EXPECT_EQ(run.tracker.Find("POST default.asp?pre=preSubmitBug"), nullptr);
}

// A project, category or assignee that the tracker does not list: the issue is filed with what the
// form has selected. Only Mantis checks the project it landed on, and stops there.
TEST(TrackerOptions, NamedOptionsMissingFromTheFormTakeTheSelected)
{
    struct Case {
        const char* name;
        const Flow& flow;
        // Changes one option of the report to a name the tracker does not list.
        void (*change)(TrackerReport&);
        int result;
        const char* request; // where the value goes
        const char* field;
        const char* value;
    } cases[] = {
        {"Mantis project", kFlows[0], [](TrackerReport& r) { r.project = "Nowhere"; }, trProject,
         "POST set_project.php", "project_id", "1"},
        {"Mantis category", kFlows[0], [](TrackerReport& r) { r.category = "Nowhere"; }, trDone, "POST bug_report.php",
         "category", "crash"},
        {"Mantis assignee", kFlows[0], [](TrackerReport& r) { r.assignee = "nobody"; }, trDone, "POST bug_report.php",
         "handler_id", "0"},
        {"FogBugz project", kFlows[2], [](TrackerReport& r) { r.project = "Nowhere"; }, trDone,
         "POST default.asp?pre=preSubmitBug", "ixProject", "1"},
        {"FogBugz area", kFlows[2], [](TrackerReport& r) { r.category = "Nowhere"; }, trDone,
         "POST default.asp?pre=preSubmitBug", "ixArea", "10"},
        {"FogBugz assignee", kFlows[2], [](TrackerReport& r) { r.assignee = "nobody"; }, trDone,
         "POST default.asp?pre=preSubmitBug", "ixPersonAssignedTo", "2"},
        {"Bugzilla category (not used)", kFlows[1], [](TrackerReport& r) { r.category = "Nowhere"; }, trDone,
         "POST post_bug.cgi", "component", "core"},
    };
    // For each case, the named field carries the form's pre-selected value. Only Mantis stops with
    // trProject, and then no creation request is recorded, which is what the final check ties to
    // the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Submission run;
        run.tracker.routes = c.flow.pages(false);
        TrackerReport report = Report();
        c.change(report);
        EXPECT_EQ(run.Send(c.flow.kind, report), c.result);
        const RecordedRequest* request = run.tracker.Find(c.request);
        ASSERT_NE(request, nullptr);
        ASSERT_NE(request->Field(c.field), nullptr);
        EXPECT_EQ(*request->Field(c.field), c.value);
        // The filing request exists exactly when the run ended in trDone.
        EXPECT_EQ(run.tracker.Find(c.flow.create) != nullptr, c.result == trDone);
    }
}

TEST(TrackerOptions, NamedOptionsAreSentByValueAndAnEmptyOneTakesTheSelected)
{
    Submission mantis;
    mantis.tracker.routes = MantisPages(false);
    TrackerReport report = Report();
    // "dev" is listed on the form, so its value "5" is sent; the project "Brisavel" goes as "7"
    // and the category "Crashes" as "crash". Severity keeps its pre-selected "50", and os and
    // steps_to_reproduce come from the extra fields.
    report.assignee = "dev";
    ASSERT_EQ(mantis.Send(TrackerKind::Mantis, report), trDone);
    EXPECT_EQ(*mantis.tracker.Find("POST set_project.php")->Field("project_id"), "7");
    const RecordedRequest* create = mantis.tracker.Find("POST bug_report.php");
    EXPECT_EQ(*create->Field("handler_id"), "5");
    EXPECT_EQ(*create->Field("category"), "crash");
    EXPECT_EQ(*create->Field("severity"), "50");
    EXPECT_EQ(*create->Field("os"), "Windows 10");
    EXPECT_EQ(*create->Field("steps_to_reproduce"), "click twice");

    Submission fogbugz;
    fogbugz.tracker.routes = FogBugzPages(false);
    // The default report leaves the assignee empty, so FogBugz keeps ixPersonAssignedTo "2", while
    // the project and area are matched by name to 4 and 12.
    ASSERT_EQ(fogbugz.Send(TrackerKind::FogBugz, Report()), trDone);
    const RecordedRequest* filed = fogbugz.tracker.Find("POST default.asp?pre=preSubmitBug");
    EXPECT_EQ(*filed->Field("ixProject"), "4");
    EXPECT_EQ(*filed->Field("ixArea"), "12");
    EXPECT_EQ(*filed->Field("ixPersonAssignedTo"), "2");
    EXPECT_EQ(*filed->Field("ixPriority"), "1");
}

// Mantis pages are UTF-8: the project is matched and every value of ours is sent in UTF-8.
TEST(TrackerMantis, ValuesGoOutInUtf8)
{
    Submission run;
    run.tracker.routes = MantisPages(false);
    // The project page is replaced so that project 8 is the one selected; the flow must match it
    // against the report's project.
    run.tracker.routes["POST set_project.php"].html = "<option value=\"8\" selected>Caf\xC3\xA9 app</option>";
    TrackerReport report = Report();
    // The report's strings are single-byte. Each value sent, whether project match, search,
    // description or summary, is expected in its multi-byte UTF-8 form; the Mantis description
    // here equals the message.
    report.project = "Caf\xE9 app";
    report.message = "Na\xEFve = \x80 5";
    report.className = "E\xC9rror";
    ASSERT_EQ(run.Send(TrackerKind::Mantis, report), trDone);
    EXPECT_EQ(*run.tracker.Find("POST set_project.php")->Field("project_id"), "8");
    EXPECT_EQ(*run.tracker.Find("POST view_all_set.php?f=3")->Field("search"), "E\xC3\x89rror (ID42)");
    const RecordedRequest* create = run.tracker.Find("POST bug_report.php");
    EXPECT_EQ(*create->Field("description"), "Na\xC3\xAFve = \xE2\x82\xAC 5");
    EXPECT_EQ(*create->Field("summary"), "[v1.2 - 1]: E\xC3\x89rror (ID42)");
}

TEST(TrackerAttachment, WithoutAnAttachmentNoFileFieldIsSent)
{
    for (const Flow& f : kFlows) {
        SCOPED_TRACE(f.name);
        Submission run;
        run.tracker.routes = f.pages(false);
        TrackerReport report = Report();
        // With no attachment, the filing request carries no file.
        report.attachment.clear();
        ASSERT_EQ(run.Send(f.kind, report), trDone);
        EXPECT_TRUE(run.tracker.Find(f.create)->files.empty());
        if (f.kind == TrackerKind::Bugzilla) {
            // The attachment form still goes, without its file field.
            const RecordedRequest* attach = run.tracker.Find("POST attachment.cgi");
            ASSERT_NE(attach, nullptr);
            // Bugzilla still posts attachment.cgi, using the id 17 read from the post_bug.cgi
            // page.
            EXPECT_EQ(*attach->Field("bugid"), "17");
            EXPECT_TRUE(attach->files.empty());
        }
    }
}

TEST(TrackerFogBugz, AccountCodeIsSentOnlyWhenSet)
{
    // extraFields[0] is the FogBugzTrialID entry. An empty code sends no ID field at login; a set
    // one is sent as is.
    for (const std::string code : {"", "TRIAL-7"}) {
        Submission run;
        run.tracker.routes = FogBugzPages(false);
        TrackerReport report = Report();
        report.extraFields[0] = "FogBugzTrialID=" + code;
        ASSERT_EQ(run.Send(TrackerKind::FogBugz, report), trDone);
        const RecordedRequest* login = run.tracker.Find("POST default.asp#preLogon");
        if (code.empty()) {
            EXPECT_EQ(login->Field("ID"), nullptr);
        } else {
            ASSERT_NE(login->Field("ID"), nullptr);
            EXPECT_EQ(*login->Field("ID"), code);
        }
    }
}

// The dialog sees the steps in order: connect, login, search, project, send..., close.
TEST(TrackerProgress, StepsInOrderAndMappedToTextsAndBar)
{
    Submission run;
    run.tracker.routes = MantisPages(false);
    ASSERT_EQ(run.Send(TrackerKind::Mantis, Report()), trDone);
    // The progress kinds the fake saw during a Mantis filing. Kind 5 is absent because a first
    // filing takes no update path.
    EXPECT_EQ(run.tracker.progress, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));

    // Kinds 0 to 4 put the bar at fixed positions 5 to 25, whatever the percent. Kinds 5 and 6
    // scale from 25 to 100: 50% gives 25 + 37.5 = 62.5, shown as 63, and 1% gives 25.75, shown as
    // 26. Kinds 7 to 9 change only the text.
    struct Case {
        int kind, percent;
        TextId text;
        int position;
    } cases[] = {{0, 0, TextId::ConnectingServer, 5},
                 {1, 0, TextId::ConnectedServer, 10},
                 {2, 0, TextId::LoggingIn, 15},
                 {3, 0, TextId::SelectProject, 20},
                 {4, 0, TextId::Searching, 25},
                 {5, 0, TextId::Modifying, 25},
                 {5, 50, TextId::Modifying, 63},
                 {6, 100, TextId::SendingMessage, 100},
                 {6, 1, TextId::SendingMessage, 26},
                 {7, 0, TextId::MessageSent, kProgressUnchanged},
                 {8, 0, TextId::Disconnecting, kProgressUnchanged},
                 {9, 0, TextId::Disconnected, kProgressUnchanged}};
    std::vector<std::pair<TextId, int>> shown;
    // Progress is called directly, without Open, and the callback records each text and position.
    THTTPConnection c("http://tracker.test/", "",
                      [&](TextId text, int position) { shown.emplace_back(text, position); });
    for (const Case& k : cases) {
        c.Progress(k.kind, k.percent);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), std::make_pair(k.text, k.position)) << "kind " << k.kind << " at " << k.percent;
    }
    const size_t before = shown.size();
    // Kinds outside 0..9 call the callback not at all.
    c.Progress(10, 0);
    c.Progress(-1, 0);
    EXPECT_EQ(shown.size(), before);
}

} // namespace
