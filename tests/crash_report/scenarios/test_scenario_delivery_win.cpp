// The scenario window program delivering its reports, under Wine inside the private network
// namespace of transport-peers.sh (the SMTP sink, and fake_tracker.py as the further peer): the
// sending dialog comes up while a report is sent and is gone when the send is over, so that a
// later failing send, with no dialog up, shows no box.
#include "tests/crash_report/scenarios/ScenarioRuns.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace scenario;

constexpr const char* kSendCaption = "Send.";
constexpr const char* kWarningCaption = "Error.";
constexpr DWORD kPauseMs = 3000;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string PeerFolder() { return Env("ORV_PEER_DIR") + "\\"; }

int MailsInSink()
{
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((PeerFolder() + "*.eml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do
        ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// Two exceptions: the first sent with the sending dialog, a pause, then the second sent without it
// to a closed port. Warning boxes are answered as they come (and recorded).
ScenarioRun SendTwice(const std::string& delivery, const std::string& failing)
{
    const std::string folder = ScratchFolder("delivery");
    const std::string arguments =
        "throw:2 DialogStyle=0 TerminateAction=0 AutoCrashAction=0 SendOptions=1 pause=" + std::to_string(kPauseMs) +
        " LogFolder=\"" + folder + "Sent.slf\" " + delivery + " -- SendOptions=0 " + failing;
    return RunScenario(kWindowProgram, arguments,
                       [](DWORD process, WindowWatch& watch) { AnswerBoxesUntilEnd(process, watch, kWarningCaption); });
}

class ScenarioDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env("ORV_PEER_DIR").empty() || Env("ORV_SMTP_PORT").empty() || Env("ORV_EXTRA_PORT").empty())
            GTEST_SKIP() << "run through transport-peers.sh with ORV_EXTRA_PEER=fake_tracker.py";
    }
    // The sending dialog came up once, for the first send, and was gone before the pause after it
    // was over: the second send ran without it.
    static void ExpectDialogUpThenGone(const ScenarioRun& run)
    {
        const std::vector<SeenWindow> sending = WithCaption(run.windows, kSendCaption);
        ASSERT_EQ(sending.size(), 1u) << "no sending dialog, or more than one";
        EXPECT_LT(sending[0].lastSeen + kPauseMs / 2, run.elapsed)
            << "the dialog was up until " << sending[0].lastSeen << " ms of " << run.elapsed;
    }
    static std::string ClosedPortText() { return std::to_string(ClosedPort()); }
};

TEST_F(ScenarioDelivery, SmtpSendingDialogGoesWhenTheMailIsSent)
{
    const int before = MailsInSink();
    const std::string mail = "MailDelivery=2 SmtpServer=127.0.0.1 SmtpSender=app@scenario.test "
                             "MailRecipients=dev@scenario.test MailSubjectText=Scenario SmtpServerPort=" +
                             Env("ORV_SMTP_PORT");
    const ScenarioRun run = SendTwice(mail, "SmtpServerPort=" + ClosedPortText());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MailsInSink(), before + 1) << "the first report was not mailed";
    ExpectDialogUpThenGone(run);
    EXPECT_TRUE(WithCaption(run.windows, kWarningCaption).empty()) << "a warning box without the sending dialog";
}

// While the sending dialog is up, a failing send's warning shows its box; the box of a failing send
// without the dialog does not come.
TEST_F(ScenarioDelivery, WarningBoxOnlyWhileTheSendingDialogIsUp)
{
    const std::string failing = "MailDelivery=2 SmtpServer=127.0.0.1 SmtpSender=app@scenario.test "
                                "MailRecipients=dev@scenario.test SmtpServerPort=" +
                                ClosedPortText();
    const ScenarioRun run = SendTwice(failing, "");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ExpectDialogUpThenGone(run);
    const std::vector<SeenWindow> sending = WithCaption(run.windows, kSendCaption);
    const std::vector<SeenWindow> boxes = WithCaption(run.windows, kWarningCaption);
    ASSERT_EQ(boxes.size(), 1u) << "one box, for the send with the dialog up";
    ASSERT_FALSE(sending.empty());
    EXPECT_LE(boxes[0].firstSeen, sending[0].lastSeen + 100);
}

struct Tracker {
    const char* name;
    int webDelivery;
};

class ScenarioTrackers : public ScenarioDelivery, public ::testing::WithParamInterface<Tracker> {};

TEST_P(ScenarioTrackers, SendingDialogGoesWhenTheIssueIsFiled)
{
    const std::string address = "http://127.0.0.1:" + Env("ORV_EXTRA_PORT") + "/" + GetParam().name + "/";
    const std::string tracker = "WebDelivery=" + std::to_string(GetParam().webDelivery) + " WebAddress=" + address +
                                " TrackerLogin=reporter TrackerLoginPassword=s3cret TrackerProject=Brisavel "
                                "TrackerCategory=Crashes";
    const ScenarioRun run =
        SendTwice(tracker, "WebAddress=http://127.0.0.1:" + ClosedPortText() + "/" + GetParam().name + "/");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(Exists(PeerFolder() + GetParam().name + "-1-title")) << "no issue filed";
    ExpectDialogUpThenGone(run);
    EXPECT_TRUE(WithCaption(run.windows, kWarningCaption).empty()) << "a warning box without the sending dialog";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScenarioTrackers,
                         ::testing::Values(Tracker{"mantis", 6}, Tracker{"bugzilla", 4}, Tracker{"fogbugz", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
