// Each tracker kind against fake_tracker.py on 127.0.0.1 through WinInet (run by
// transport-peers.sh inside a private network namespace): the first submission files the issue
// with the archive, the second raises its count to 2, and once the issue is closed the third is
// answered with 1 and changes nothing.
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/transports/THTTPConnection.h"
#include "crash_report/transports/TrackerTransport.h"
#include "tests/crash_report/transports/RecordingSite.h"
#include "tests/crash_report/transports/trackers/TrackerPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace scryer;

namespace {

std::string Env(const char* name)
{
    // An unset variable reads as empty, which SetUp takes as "not run by the peer script".
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string; Stored relies on this to report an
    // issue that was never filed.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using T = TextId;

struct Kind {
    const char* name;
    TrackerKind kind;
    WebDeliveryMode mode;
    // Bugzilla lists SendingMessage and MessageSent twice: once for the issue and once for the
    // separate attachment request.
    std::vector<TextId> createTexts; // the dialog's texts while filing, repeats collapsed
    const char* category;            // what "Crashes" is filed under ("": the tracker keeps none)
    const char* selected;            // what a category not on the form is filed under
};

class TrackerPeer : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        dir_ = Env("ORV_PEER_DIR");
        port_ = Env("ORV_EXTRA_PORT");
        // Without the peer's directory and port, every test of the suite is skipped.
        if (dir_.empty() || port_.empty())
            GTEST_SKIP() << "run through transport-peers.sh with ORV_EXTRA_PEER=fake_tracker.py";
    }
    std::string Url() const { return "http://127.0.0.1:" + port_ + "/" + GetParam().name + "/"; }
    std::string Stored(int issue, const char* what) const
    {
        // Reads what the peer stored for one issue, from "<dir>/<kind>-<issue>-<what>".
        return ReadFile(dir_ + "/" + GetParam().name + "-" + std::to_string(issue) + "-" + what);
    }
    // The issue whose title holds `identifier` (0: none).
    int IssueOf(const std::string& identifier) const
    {
        // Only issues 1 to 49 are scanned; a missing title file reads as empty and never matches.
        for (int n = 1; n < 50; ++n)
            if (Stored(n, "title").find("(" + identifier + ")") != std::string::npos)
                return n;
        return 0;
    }
    TrackerReport Report(const std::string& identifier) const
    {
        TrackerReport report = scryer::testing::SampleTrackerReport();
        report.message = "Access violation at 0040A1B2";
        report.identifier = identifier;
        report.trackerUrl = Url();
        report.password = "s3cret";
        // No attachment by default; tests that need one set it. back() is the ReproduceText entry.
        report.attachment.clear();
        report.extraFields.back() = "ReproduceText=twice";
        return report;
    }

    std::string dir_, port_;
};

TEST_P(TrackerPeer, FilesCountsAndLeavesClosedIssuesAlone)
{
    const std::string archive = dir_ + "\\BugReport.zip";
    // The length 22 is given so the NUL byte and what follows it are kept in the archive.
    const std::string bytes("PK\x03\x04 archive\r\n\x00\xFF bytes", 22);
    std::ofstream(archive, std::ios::binary) << bytes;

    TrackerReport report = Report("ID42");
    report.attachment = archive;

    std::vector<TextId> texts;
    // The same factory serves all three sends, so `texts` keeps growing. It is compared right
    // after the first send, while it holds only the filing's steps.
    const ConnectionFactory factory = TrackerConnectionFactory([&](TextId text, int) { texts.push_back(text); });
    THTTPResponse response;
    ASSERT_EQ(SendTrackerReport(factory, GetParam().kind, report, response), trDone)
        << response.statusCode << " " << response.errorText << "\n"
        << response.body;
    EXPECT_EQ(Stored(1, "title"), "[v1.2 - 1]: EFoo (ID42)");
    EXPECT_EQ(Stored(1, "attachment"), bytes);
    EXPECT_EQ(Stored(1, "category"), GetParam().category);
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_EQ(texts, GetParam().createTexts);

    // The tracker's description holds line breaks and " = ": the update sends it back unchanged.
    const std::string description = Stored(1, "description");
    // The second send finds issue 1 by its title.
    ASSERT_EQ(SendTrackerReport(factory, GetParam().kind, report, response), trDone)
        << response.statusCode << " " << response.errorText << "\n"
        << response.body;
    EXPECT_EQ(Stored(1, "title"), "[v1.2 - 2]: EFoo (ID42)");
    EXPECT_EQ(Stored(1, "description"), description);
    // No second issue was filed, so its title file is missing and reads as empty.
    EXPECT_EQ(Stored(2, "title"), "");

    THTTPConnection control(Url(), "", nullptr);
    ASSERT_TRUE(control.Open());
    // Asks the peer to close issue 1 through its _close request. After that, the third send must
    // answer trClosed and leave the count at 2.
    ASSERT_TRUE(control.SendRequest({"_close", RequestMethod::Get, {{"id", "1"}}}, response, false));
    ASSERT_EQ(response.statusCode, 200);
    EXPECT_EQ(SendTrackerReport(factory, GetParam().kind, report, response), trClosed);
    EXPECT_EQ(Stored(1, "title"), "[v1.2 - 2]: EFoo (ID42)");
}

// A category (and an assignee) that the tracker does not list: the issue is filed under what the
// form has selected, with the archive; a report without archive is filed without a file.
TEST_P(TrackerPeer, NamesNotOnTheFormTakeTheFormsSelection)
{
    const std::string archive = dir_ + "\\Other.zip";
    std::ofstream(archive, std::ios::binary) << "PK other";
    TrackerReport report = Report("ID77");
    // Neither the category nor the assignee is on the form. The issue is looked up by identifier
    // because earlier tests may already have filed issues.
    report.category = "No Such Category";
    report.assignee = "nobody";
    report.attachment = archive;
    THTTPResponse response;
    ASSERT_EQ(SendTrackerReport(TrackerConnectionFactory(nullptr), GetParam().kind, report, response), trDone)
        << response.statusCode << " " << response.errorText << "\n"
        << response.body;
    const int issue = IssueOf("ID77");
    ASSERT_NE(issue, 0);
    EXPECT_EQ(Stored(issue, "category"), GetParam().selected);
    EXPECT_EQ(Stored(issue, "attachment"), "PK other");

    TrackerReport bare = Report("ID78");
    // Report() clears the attachment, so no attachment file may appear for this issue.
    ASSERT_EQ(SendTrackerReport(TrackerConnectionFactory(nullptr), GetParam().kind, bare, response), trDone)
        << response.errorText;
    const int filed = IssueOf("ID78");
    ASSERT_NE(filed, 0);
    EXPECT_FALSE(std::ifstream(dir_ + "/" + GetParam().name + "-" + std::to_string(filed) + "-attachment").good());
}

TEST_P(TrackerPeer, WrongPasswordFailsTheLogin)
{
    // Only the URL, user and wrong password are set; the flow must stop at login.
    TrackerReport report;
    report.trackerUrl = Url();
    report.user = "reporter";
    report.password = "wrong";
    THTTPResponse response;
    EXPECT_EQ(SendTrackerReport(TrackerConnectionFactory(nullptr), GetParam().kind, report, response), trLogin);
    // The tracker still answers 200; the failure comes from the page, not from the HTTP status.
    EXPECT_EQ(response.statusCode, 200);
}

// The registry's entry for the tracker's WebDelivery mode files the report through this tracker's
// pages, from the options, with its steps on the sending dialog.
TEST_P(TrackerPeer, TheModesTransportFilesFromTheOptions)
{
    const std::string archive = dir_ + "\\Registry.zip";
    std::ofstream(archive, std::ios::binary) << "PK registry";
    TScryerModuleOptions options;
    options.SetWebDelivery(uint8_t(GetParam().mode));
    options.SetWebAddress(Url());
    options.SetTrackerLogin("reporter");
    options.SetTrackerLoginPassword("s3cret");
    options.SetTrackerProject("Brisavel");
    options.SetTrackerCategory("Crashes");
    const ExceptionFacts exception{"1.2", "EFoo", "Access violation", "ID91", "Windows 7", "7601"};
    const std::vector<std::string> files = {archive};
    const std::string logCopy;
    scryer::testing::RecordingSite site;
    // Cleared first, so on failure LastWarningText holds this send's warning only.
    ResetLibraryWarning();
    ASSERT_TRUE(ReportTransports().Send(GetParam().mode, TransportJob{options, files, logCopy, exception, site}))
        << LastWarningText();
    const int issue = IssueOf("ID91");
    ASSERT_NE(issue, 0);
    EXPECT_EQ(Stored(issue, "title"), "[v1.2 - 1]: EFoo (ID91)");
    EXPECT_EQ(Stored(issue, "attachment"), "PK registry");
    ASSERT_FALSE(site.seen.empty());
    // The site must be told "begin" before any status.
    EXPECT_EQ(site.seen.front(), "begin");
    std::vector<std::string> statuses, expected;
    // Only the status lines are compared, with repeats collapsed, against the texts the options
    // give for this kind's filing steps.
    for (const std::string& step : site.seen)
        if (step.rfind("status ", 0) == 0)
            statuses.push_back(step);
    statuses.erase(std::unique(statuses.begin(), statuses.end()), statuses.end());
    for (TextId text : GetParam().createTexts)
        expected.push_back("status " + options.Text(text));
    EXPECT_EQ(statuses, expected);
}

// Bugzilla keeps no category, so both of its category strings are empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TrackerPeer,
    ::testing::Values(Kind{"mantis",
                           TrackerKind::Mantis,
                           WebDeliveryMode::Mantis,
                           {T::ConnectingServer, T::ConnectedServer, T::LoggingIn, T::SelectProject, T::Searching,
                            T::SendingMessage, T::MessageSent, T::Disconnecting, T::Disconnected},
                           "crash",
                           "1"},
                      Kind{"bugzilla",
                           TrackerKind::Bugzilla,
                           WebDeliveryMode::Bugzilla,
                           {T::ConnectingServer, T::ConnectedServer, T::LoggingIn, T::Searching, T::SelectProject,
                            T::SendingMessage, T::MessageSent, T::SendingMessage, T::MessageSent, T::Disconnecting,
                            T::Disconnected},
                           "",
                           ""},
                      Kind{"fogbugz",
                           TrackerKind::FogBugz,
                           WebDeliveryMode::FogBugz,
                           {T::ConnectingServer, T::ConnectedServer, T::LoggingIn, T::Searching, T::SelectProject,
                            T::SendingMessage, T::MessageSent, T::Disconnecting, T::Disconnected},
                           "12",
                           "10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerUnreachable, NobodyListeningEndsInTheLoginStep)
{
    TrackerReport report;
    report.trackerUrl = "http://127.0.0.1:9/mantis/"; // discard port: nobody listens in the namespace
    THTTPResponse response;
    // With nobody listening, the flow ends in the login step, and the response carries a non-zero
    // error code.
    EXPECT_EQ(SendTrackerReport(TrackerConnectionFactory(nullptr), TrackerKind::Mantis, report, response), trLogin);
    EXPECT_NE(response.errorCode, 0);
}

} // namespace
