// The processing's send stage: installed at the library's start, it hands the running processing's
// report and files to the delivery, inline or on a thread of its own that outlives the
// processing's working options and waits for the processing lock.
#include "../report/ReportFixture.h"
#include "DeliveredFiles.h"
#include "tests/crash_report/report/log/TestFiles.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/engine/DeliveryStage.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingLock.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportFileNames.h"
#include "crash_report/report/TLogFile.h"
#include "crash_report/transports/MailTransports.h"
#include "tests/crash_report/transports/LoopbackSocket_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef MessageBox // the receivers member of that name

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace scryer {
namespace {

// Swallows every debugger line, so the delivery writes nothing to the debugger output during these
// runs.
void NoLine(const std::string&) {}
// Any message box the delivery raises here makes the test fail and shows its text. Returning 1
// still gives the caller an answer, so the run carries on.
int NoBox(const std::string& text, const std::string&, uint32_t)
{
    ADD_FAILURE() << "a box appeared: " << text;
    return 1;
}

// The mails the delivery hands to SMTP, as they come (from any thread).
class MailRecorder {
public:
    // Each mail's subject and body are stored under the lock and every waiter is woken. Returning
    // true reports each mail as sent, so the delivery always sees SMTP succeed.
    bool operator()(const SmtpRequest& request)
    {
        std::lock_guard<std::mutex> hold(lock_);
        subjects_.push_back(request.subject);
        bodies_.push_back(request.body);
        arrived_.notify_all();
        return true;
    }
    // Returns the number of mails seen, which is below `count` if the limit runs out first. A
    // limit of zero only reads the current number, which is how the inline case shows the mail
    // arrived before the call returned.
    size_t WaitFor(size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait_for(hold, limit, [&] { return subjects_.size() >= count; });
        return subjects_.size();
    }
    // at() throws std::out_of_range when fewer mails arrived, so callers first check the count
    // from WaitFor.
    std::string Subject(size_t i)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return subjects_.at(i);
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> subjects_, bodies_;
};

// Each case starts with silent output receivers and the delivery connected to the processing.
// Event handlers do nothing, SMTP leads to `mails`, and the processing state holds one report, an
// exception id and the event record of this thread.
class DeliveryStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        receivers.DebuggerLine = NoLine;
        receivers.MessageBox = NoBox;
        // Only a pointer to `receivers` is registered, so the member must live until TearDown
        // clears it.
        SetFailureOutputReceivers(&receivers);
        // This installs the send stage and the progress collaborators that the first case checks.
        ConnectReportDelivery();
        DeliverySeams& s = DeliveryCollaborators();
        // Handlers that leave their flags untouched, so execute and retry keep whatever values the
        // delivery passes in.
        s.action = [](int32_t, bool&) {};
        s.error = [](int32_t, bool&) {};
        s.attachedFiles = [](std::vector<std::string>&) {};
        s.webFields = [](std::vector<std::string>&) {};
        ReportTransports().Set(MailDeliveryMode::Smtp,
                               {std::make_shared<SmtpTransport>([this](const SmtpRequest& r) { return (*mails)(r); })});
        options.SetLogFolder(logs.File("App.slf"));
        options.SetSendOptions({});
        options.SetHandlingOptions({});
        // Mail delivery 2 is SMTP, so every send in this file goes to `mails` unless a case turns
        // mail off.
        options.SetMailDelivery(2);
        options.SetMailSubjectText("App crashed");
        ProcessingState& state = CurrentProcessing();
        // A fresh state first, so nothing from an earlier case leaks into the report or its flags.
        state = ProcessingState{};
        state.ReportText = fakes::ReportFixture().Build();
        state.ExceptionIdText = "7A3F0011";
        state.LastExceptionMessage = "the message";
        // The event record points at `raised` and carries this thread's id. The input therefore
        // reports the exception class as runtime_error and takes this thread as the raising one.
        CurrentEventRecord() = ProcessingEventRecord{&raised, 0x401000, GetCurrentThreadId(), "the message"};
    }
    void TearDown() override
    {
        // Each global that SetUp or a case changed goes back to its empty form, including the
        // stage table that ConnectReportDelivery filled, so the next case starts fresh.
        ResetDeliveryCollaborators();
        ResetReportTransports();
        SetProcessingStages(ProcessingStages{});
        CurrentProcessing() = ProcessingState{};
        CurrentEventRecord() = ProcessingEventRecord{};
        SetFailureOutputReceivers(nullptr);
    }

    std::runtime_error raised{"the message"};
    std::shared_ptr<MailRecorder> mails = std::make_shared<MailRecorder>();
    FailureOutputReceivers receivers;
    fixture::ScratchFolder logs;
    TScryerModuleOptions options;
};

TEST_F(DeliveryStage, InstalledWithTheSendingDialogAndTheTrackers)
{
    // The installed send stage is the delivery's SendProcessedReport itself.
    EXPECT_EQ(CurrentProcessingStages().sendReport, &SendProcessedReport);
    DeliverySeams& s = DeliveryCollaborators();
    ASSERT_TRUE(s.beginProgress);
    ASSERT_TRUE(s.progressWindow);
    // With no dialog up, progressWindow answers nullptr rather than a window.
    EXPECT_EQ(s.progressWindow(), nullptr) << "no sending dialog is up";

    // The trackers go through the tracker connection: a closed loopback port fails the login step
    // with the connection's error.
    uint16_t closedPort = 0;
    // A loopback socket fills `closedPort`; once it is closed, nothing listens there and any
    // connection to that port fails.
    const SOCKET probe = LoopbackSocket(closedPort, false);
    ASSERT_NE(probe, INVALID_SOCKET);
    closesocket(probe);
    WSACleanup();
    // Mail is off and the web delivery is a tracker at the closed port, so the tracker connection
    // is the only transport that runs.
    options.SetMailDelivery(0);
    options.SetWebDelivery(uint8_t(WebDeliveryMode::Mantis));
    options.SetWebAddress("http://127.0.0.1:" + std::to_string(closedPort) + "/mantis/");
    SendProcessedReport(options, false);
    EXPECT_EQ(LastWarningCode(), eeWebTrakerError);
    const std::string warning = LastWarningText();
    // The prefix depends on where the connection fails. Either way the warning must carry the
    // connection's own error rather than a zero code.
    EXPECT_TRUE(warning.rfind("Invalid login request.", 0) == 0 || warning.rfind("Unknown error.", 0) == 0) << warning;
    EXPECT_EQ(warning.find("Error Code: 0\r\n"), std::string::npos) << warning;
}

// The delivery's input from the processing, per SendOptions and the processing's state.
TEST_F(DeliveryStage, InputOfTheProcessing)
{
    // A log of two reports, for the whole-log case.
    {
        // The same report added twice makes the whole log's text differ from the report alone,
        // which the assertion below relies on.
        TLogFile log(logs.File("App.slf"), false);
        log.AddReport(CurrentProcessing().ReportText, -1);
        log.AddReport(CurrentProcessing().ReportText, -1);
        log.Save();
    }
    const std::string wholeLog = TLogFile(logs.File("App.slf"), true).Text();
    ASSERT_NE(wholeLog, CurrentProcessing().ReportText);
    struct Row {
        SendOptionSet sendOptions;
        bool attachScreenshot;
        std::string htmlPage;
        bool logThere;
        bool wholeLogSent, screenshotToSend, htmlPageHeld;
    };
    const SendOptionSet all = SendOption::WholeLog, shot = SendOption::Screenshot, page = SendOption::LastHtmlPage;
    // Each row gives the send options, the state and whether the log exists, then the expected
    // input. The whole log goes only with WholeLog and a readable log, and the screenshot only
    // with both the option and AttachScreenshot. The page is held only with LastHtmlPage and a
    // non-empty page, yet its text is copied either way.
    const Row rows[] = {
        {{}, false, "", true, false, false, false},
        {all, false, "", true, true, false, false},
        {all, false, "", false, false, false, false}, // no log to read: the report alone
        {shot, true, "", true, false, true, false},
        {shot, false, "", true, false, false, false}, // the user unticked the screenshot
        {page, false, "<html/>", true, false, false, true},
        {page, false, "", true, false, false, false},
        {{}, false, "<html/>", true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sendOptions.Bits());
        options.SetSendOptions(row.sendOptions);
        // A log name with no file behind it leaves only the report text to send.
        options.SetLogFolder(logs.File(row.logThere ? "App.slf" : "Missing.slf"));
        CurrentProcessing().AttachScreenshot = row.attachScreenshot;
        CurrentProcessing().LastHtmlPage = row.htmlPage;
        const DeliveryInput input = DeliveryInputOfProcessing(options);
        EXPECT_EQ(input.reportText, CurrentProcessing().ReportText);
        EXPECT_EQ(input.textToSend, row.wholeLogSent ? wholeLog : CurrentProcessing().ReportText);
        EXPECT_EQ(input.files.screenshotToSend, row.screenshotToSend);
        EXPECT_EQ(input.files.htmlPageHeld, row.htmlPageHeld);
        EXPECT_EQ(input.htmlPage, row.htmlPage);
        // Whatever the row, logPath is the options' default log file name.
        EXPECT_EQ(input.files.logPath, options.DefaultLogFileName(""));
    }
    const DeliveryInput input = DeliveryInputOfProcessing(options);
    EXPECT_EQ(input.exception.exceptionId, "7A3F0011");
    EXPECT_EQ(input.exception.message, "the message");
    EXPECT_EQ(input.exception.className, "runtime_error");
    EXPECT_FALSE(input.files.tempFolder.empty());
    EXPECT_EQ(input.files.tempFolder.back(), '\\');
    EXPECT_NE(input.programFile.find("crash_delivery_tests"), std::string::npos) << input.programFile;
    EXPECT_FALSE(input.exception.osType.empty());
    // pumpMessages is true when the event record's thread id equals the calling thread.
    EXPECT_TRUE(input.pumpMessages) << "processed in the raising thread";
    // Any other id, here one more than this thread's, means a worker did the processing and no
    // messages are pumped.
    CurrentEventRecord().threadId = GetCurrentThreadId() + 1;
    EXPECT_FALSE(DeliveryInputOfProcessing(options).pumpMessages) << "processed on a worker";
}

TEST_F(DeliveryStage, InlineSendsBeforeItReturns)
{
    // With false the send runs inline, so the zero-wait read below already sees the mail.
    SendProcessedReport(options, false);
    ASSERT_EQ(mails->WaitFor(1, std::chrono::milliseconds(0)), 1u);
    EXPECT_EQ(mails->Subject(0), "App crashed");
}

// The screenshot the processing saves for this process and module travels in the mailed archive.
TEST_F(DeliveryStage, TheProcessingsScreenshotIsMailed)
{
    options.SetSendOptions(SendOption::Screenshot);
    // The path comes from the send options, this process's id and the running module's handle, the
    // same values the delivery uses to find it.
    const std::string saved = ReportScreenshotFile(options.SendOptions(), GetCurrentProcessId(), RunningModuleHandle());
    ASSERT_FALSE(saved.empty());
    fixture::WriteFile(saved, "PNG from the processing");
    std::string archive;
    // This replaces the fixture's SMTP with one that copies the single archive's bytes while the
    // file still exists.
    ReportTransports().Set(MailDeliveryMode::Smtp,
                           {std::make_shared<SmtpTransport>([&archive](const SmtpRequest& request) {
                               if (request.files.size() == 1)
                                   archive = fixture::ReadFile(request.files[0]);
                               return true;
                           })});
    CurrentProcessing().AttachScreenshot = true;
    SendProcessedReport(options, false);
    const auto shot = delivered::ZipEntry(archive, "Screenshot.png");
    // The file is removed before the assertions, so a failing one leaves nothing behind.
    DeleteFileA(saved.c_str());
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(*shot, "PNG from the processing");
}

// In the background the delivery waits for the processing lock, and sends with options of its
// own: the processing's working copy is gone by then.
TEST_F(DeliveryStage, BackgroundOutlivesTheWorkingOptionsAndWaitsForTheLock)
{
    // A thread id that differs from this one makes the send come from the processing's worker, as
    // a background send expects.
    CurrentEventRecord().threadId = GetCurrentThreadId() + 1; // the processing's worker sends
    auto working = std::make_unique<TScryerModuleOptions>();
    working->Assign(&options);
    working->SetSendOptions(SendOption::InBackground);
    // This thread holds the processing lock, so the background thread cannot send yet.
    ProcessingMainLock().lock();
    SendProcessedReport(*working, true);
    // The options given to the send are destroyed right after it starts. The subject checked later
    // still comes through, so the thread works on options of its own.
    working.reset();
    // With no mail after 300 ms, the thread is taken to be waiting on the lock.
    EXPECT_EQ(mails->WaitFor(1, std::chrono::milliseconds(300)), 0u) << "sent while the processing held the lock";
    ProcessingMainLock().unlock();
    ASSERT_EQ(mails->WaitFor(1, std::chrono::seconds(10)), 1u);
    EXPECT_EQ(mails->Subject(0), "App crashed");
    // The thread leaves the lock when it is done.
    bool taken = false;
    // Polls up to 100 times, 20 ms apart (about 2 s). try_lock succeeds only after the thread has
    // released the lock.
    for (int i = 0; i < 100 && !(taken = ProcessingMainLock().try_lock()); ++i)
        Sleep(20);
    ASSERT_TRUE(taken);
    ProcessingMainLock().unlock();
}

} // namespace
} // namespace scryer
