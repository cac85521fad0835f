// A built report, saved to its log, delivered by SMTP and HTTP to the peers of transport-peers.sh
// (inside a private network namespace under Wine). The archive that arrives at the HTTP sink and
// the mail at the SMTP sink hold the report the log holds.
#include "../report/ReportFixture.h"
#include "../report_log/TestFiles.h"

#include "crash_report/FailureOutput.h"
#include "crash_report/LibraryWarning.h"
#include "crash_report/ReportDelivery.h"
#include "crash_report/ReportLogSaving.h"
#include "crash_report/TScryerModuleOptions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace scryer {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

uint32_t Le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// An entry of a zip archive, through its central directory; none when it is not there or damaged.
std::optional<std::string> ZipEntry(const std::string& zip, const std::string& wanted)
{
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size())
        return std::nullopt;
    size_t at = Le(zip, end + 16, 4);
    for (uint32_t n = Le(zip, end + 10, 2); n > 0 && at + 46 <= zip.size(); --n) {
        const uint32_t method = Le(zip, at + 10, 2), packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
        const uint32_t nameLength = Le(zip, at + 28, 2), local = Le(zip, at + 42, 4);
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
        if (name != wanted)
            continue;
        if (local + 30 > zip.size())
            return std::nullopt;
        const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        if (data + packed > zip.size())
            return std::nullopt;
        if (method == 0)
            return zip.substr(data, packed);
        std::string out(size, '\0');
        z_stream s{};
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
        s.avail_in = packed;
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = size;
        const int result = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        if (result != Z_STREAM_END)
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::string OnlyMail(const std::string& folder)
{
    std::string found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".eml") {
            EXPECT_TRUE(found.empty()) << "more than one mail";
            found = fixture::ReadFile(entry.path().string());
        }
    return found;
}

// The log copy: the text followed by three line breaks, unless it ends in them already.
std::string LogCopy(const std::string& text)
{
    const std::string end = "\r\n\r\n\r\n";
    return text.size() >= 6 && text.compare(text.size() - 6, 6, end) == 0 ? text : text + end;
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
        options.SetSendOptions(0x08); // with the XML copy; no progress dialog, no result box
        options.SetHandlingOptions(0x20);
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
        DeliveryCollaborators().smtp = [this](const SmtpRequest& request) {
            mailArchive = fixture::ReadFile(request.files.at(0));
            fixture::WriteFile(peers + "/BugReport.zip", mailArchive); // check_mail.py compares with it
            return SendMailSmtpToAll(request);
        };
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
    EXPECT_NE(mail.find("The report of a crash.\r\n\r\n\r\n" + reportText), std::string::npos);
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
    ResetDeliveryCollaborators();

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
