// A built report, saved to its log, delivered by SMTP and HTTP to the peers of transport-peers.sh
// (inside a private network namespace under Wine). The archive that arrives at the HTTP sink and
// the mail at the SMTP sink hold the report the log holds.
#include "../report/ReportFixture.h"
#include "DeliveredFiles.h"
#include "tests/crash_report/report/log/TestFiles.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/delivery/ReportDelivery.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportLogSaving.h"
#include "crash_report/transports/MailTransports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace scryer {
namespace {

namespace fs = std::filesystem;
using delivered::LogCopy;
using delivered::OnlyMail;
using delivered::ZipEntry;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void NoLine(const std::string&) {}
int NoBox(const std::string& text, const std::string&, uint32_t)
{
    ADD_FAILURE() << "a box appeared: " << text;
    return 1;
}

class DeliveryPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        peers = Env("ORV_PEER_DIR");
        if (peers.empty() || Env("ORV_HTTP_PORT").empty())
            GTEST_SKIP() << "run through transport-peers.sh";
        receivers.DebuggerLine = NoLine;
        receivers.MessageBox = NoBox;
        SetFailureOutputReceivers(&receivers);
        for (const auto& entry : fs::directory_iterator(peers))
            if (entry.path().extension() == ".eml" || entry.path().filename().string().rfind("upload-", 0) == 0)
                fs::remove(entry.path());

        logPath = logs.File("Demo.slf");
        options.SetLogFolder(logPath);
        options.SetSendOptions(SendOption::XmlCopy); // with the XML copy; no progress dialog, no result box
        options.SetHandlingOptions(HandlingOption::KeepUnsentReports);
        options.SetMailDelivery(2);
        options.SetSmtpServer("127.0.0.1");
        options.SetSmtpServerPort(uint16_t(std::atoi(Env("ORV_SMTP_PORT").c_str())));
        options.SetSmtpSender("crash@demo.test");
        options.SetMailRecipients("dev@demo.test");
        options.SetMailSubjectText("Demo crashed");
        options.SetMailBodyText("The report of a crash.");
        options.SetWebDelivery(1);
        options.SetWebAddress("http://127.0.0.1/upload");
        options.SetWebServerPort(uint32_t(std::atoi(Env("ORV_HTTP_PORT").c_str())));

        // The report as the processing builds it, saved to the log as the processing saves it.
        fakes::ReportFixture report;
        reportText = report.Build();
        std::string textToSend = reportText;
        TReportLog log;
        log.SaveReportToLog(options, logPath, reportText, false, textToSend, {});
        log.CloseLogFile();
        TLogFile saved(logPath, true);
        ASSERT_EQ(saved.Count(), 1);
        loggedReport = saved.Report(0);

        input.reportText = reportText;
        input.textToSend = textToSend;
        input.files.logPath = logPath;
        input.files.tempFolder = temp.Folder();
        input.files.computerName = "DEMO";
        input.programFile = "Demo.exe";
    }
    void TearDown() override { SetFailureOutputReceivers(nullptr); }

    // The archive of a delivery, kept aside for the check of the mail's attachment.
    void KeepMailArchive()
    {
        ReportTransports().Set(MailDeliveryMode::Smtp,
                               {std::make_shared<SmtpTransport>([this](const SmtpRequest& request) {
                                   mailArchive = fixture::ReadFile(request.files.at(0));
                                   // check_mail.py compares with it
                                   fixture::WriteFile(peers + "/BugReport.zip", mailArchive);
                                   return SendMailSmtpToAll(request);
                               })});
    }

    std::string peers, logPath, reportText, loggedReport, mailArchive;
    fixture::ScratchFolder temp, logs;
    FailureOutputReceivers receivers;
    TScryerModuleOptions options;
    DeliveryInput input;
};

// With AppendLastLogs the log travels in the mail's body, and the web gets an archive of its own
// with the log copy inside.
TEST_F(DeliveryPeers, AppendLastLogs)
{
    options.SetAppendLastLogs(1);
    ASSERT_TRUE(SendReport(options, input)) << LastWarningText();
    const auto copy = ZipEntry(fixture::ReadFile(peers + "/upload-sl_upload_file_0.bin"), "Demo.slf");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, LogCopy(reportText));
    const std::string mail = OnlyMail(peers);
    EXPECT_NE(delivered::MailText(mail).find("The report of a crash.\r\n\r\n\r\n" + reportText), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp.Folder()));
}

// A peer that refuses: the HTTP sink answers 500, the archive is kept in the log's folder.
TEST_F(DeliveryPeers, RefusedUploadKeepsTheArchive)
{
    options.SetMailDelivery(0);
    options.SetWebAddress("http://127.0.0.1/upload500");
    EXPECT_FALSE(SendReport(options, input));
    EXPECT_EQ(LastWarningCode(), eeWebHTTPError);
    EXPECT_EQ(LastWarningText().rfind("HTTP error code: 500", 0), 0u) << LastWarningText();
    ASSERT_FALSE(LastDelivery().keptArchive.empty());
    const auto copy = ZipEntry(fixture::ReadFile(LastDelivery().keptArchive), "Demo.slf");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, LogCopy(reportText));
    EXPECT_TRUE(fs::is_empty(temp.Folder()));
}

// Last, so that check_mail.py sees its mail: the attachment is the archive kept aside.
TEST_F(DeliveryPeers, OneArchiveByMailAndWeb)
{
    KeepMailArchive();
    ASSERT_TRUE(SendReport(options, input)) << LastWarningText();
    ResetReportTransports();

    const std::string uploaded = fixture::ReadFile(peers + "/upload-sl_upload_file_0.bin");
    EXPECT_EQ(fixture::ReadFile(peers + "/upload-sl_upload_file_0.name"), "BugReport.zip");
    EXPECT_EQ(uploaded, mailArchive); // the web reuses the mail's archive
    const auto copy = ZipEntry(uploaded, "Demo.slf");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, LogCopy(reportText));
    EXPECT_EQ(loggedReport.rfind(reportText, 0), 0u);
    const auto xml = ZipEntry(uploaded, "Demo.xml");
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->rfind("<Doc>", 0), 0u);
    EXPECT_NE(xml->find("7A3F"), std::string::npos);

    const std::string mail = OnlyMail(peers);
    EXPECT_NE(mail.find("BugReport.zip"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Demo crashed"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp.Folder()));
    EXPECT_TRUE(LastDelivery().keptArchive.empty());
}

} // namespace
} // namespace scryer
