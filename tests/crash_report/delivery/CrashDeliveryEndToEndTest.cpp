// End to end, under Wine inside the private network namespace of transport-peers.sh: a program
// that carries the library and an options block (crash_demo) writes through a null pointer; the
// processing sends the report, zipped, to the HTTP sink and by mail to the SMTP sink. Both hold the
// report the program's .slf log holds (when the log stage wrote one; else the two deliveries are
// held to each other and to the fault).
#include "DeliveredFiles.h"

#include "crash_report/base/SBase64.h"
#include "crash_report/report/TLogFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>

namespace scryer {
namespace {

namespace fs = std::filesystem;
using delivered::OnlyMail;
using delivered::ZipEntry;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return fs::path(std::string(path, length)).parent_path().string();
}

// Runs the crashing program to its end; its exit code.
DWORD RunCrashDemo(const std::string& logPath, bool append)
{
    std::string command = "\"" + ProgramFolder() + "\\crash_demo.exe\" \"" + logPath + "\"" + (append ? " append" : "");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return DWORD(-1);
    const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    DWORD code = DWORD(-2);
    if (waited == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 9);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The attachment `name` of a mail, decoded.
std::string MailAttachment(const std::string& mail, const std::string& name)
{
    const size_t header = mail.find("filename=\"" + name + "\"");
    if (header == std::string::npos)
        return "";
    const size_t start = mail.find("\r\n\r\n", header);
    const size_t end = mail.find("\r\n--", start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    std::string text;
    for (char c : mail.substr(start + 4, end - start - 4))
        if (c != '\r' && c != '\n')
            text += c;
    return Base64Decode(text);
}

class CrashDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        peers = Env("ORV_PEER_DIR");
        if (peers.empty() || Env("ORV_HTTP_PORT").empty())
            GTEST_SKIP() << "run through transport-peers.sh";
        for (const auto& entry : fs::directory_iterator(peers))
            if (entry.path().extension() == ".eml" || entry.path().filename().string().rfind("upload-", 0) == 0)
                fs::remove(entry.path());
        logPath = logs.File("Demo.slf");
    }

    // The report as the log holds it; "" when no log was written.
    std::string LoggedReport() const
    {
        if (!fs::exists(logPath))
            return "";
        TLogFile log(logPath, true);
        return log.Count() == 1 ? log.Report(0) : "";
    }

    // The report the web archive carries: the log copy, checked against the log and the fault.
    std::string CheckedWebReport()
    {
        EXPECT_EQ(fixture::ReadFile(peers + "/upload-sl_upload_file_0.name"), "BugReport.zip");
        webArchive = fixture::ReadFile(peers + "/upload-sl_upload_file_0.bin");
        const auto copy = ZipEntry(webArchive, "Demo.slf");
        EXPECT_TRUE(copy) << "no log copy in the web archive";
        if (!copy)
            return "";
        EXPECT_NE(copy->find("Access violation at address"), std::string::npos);
        EXPECT_NE(copy->find("EAccessViolation"), std::string::npos);
        const std::string logged = LoggedReport();
        if (logged.empty())
            std::printf("no .slf on this branch: the delivered report is checked against the mail\n");
        else
            EXPECT_EQ(logged.rfind(copy->substr(0, copy->size() - 6), 0), 0u)
                << "the archive holds the report the log holds";
        const auto xml = ZipEntry(webArchive, "Demo.xml");
        EXPECT_TRUE(xml && xml->rfind("<Doc>", 0) == 0) << "the XML copy travels too";
        return *copy;
    }

    std::string peers, logPath, webArchive;
    fixture::ScratchFolder logs;
};

// One archive for both transports: the mail's attachment is the archive the web received.
TEST_F(CrashDelivery, FaultIsDeliveredByMailAndWeb)
{
    ASSERT_EQ(RunCrashDemo(logPath, false), 1u) << "the library ends the program after the report";
    const std::string report = CheckedWebReport();
    ASSERT_FALSE(report.empty());
    const std::string mail = OnlyMail(peers);
    EXPECT_NE(mail.find("Subject: Demo crashed"), std::string::npos);
    const std::string attached = MailAttachment(mail, "BugReport.zip");
    EXPECT_EQ(attached, webArchive);
    EXPECT_EQ(ZipEntry(attached, "Demo.slf").value_or(""), report);
}

// AppendLastLogs: the log travels in the mail's body, and the web gets an archive of its own with
// the log copy inside.
TEST_F(CrashDelivery, AppendLastLogsPutsTheLogCopyInTheWebArchive)
{
    ASSERT_EQ(RunCrashDemo(logPath, true), 1u);
    const std::string report = CheckedWebReport();
    ASSERT_FALSE(report.empty());
    const std::string mail = OnlyMail(peers);
    EXPECT_NE(delivered::MailText(mail).find("The report of a crash.\r\n\r\n\r\n" + report.substr(0, 200)),
              std::string::npos);
    const std::string attached = MailAttachment(mail, "BugReport.zip");
    EXPECT_FALSE(ZipEntry(attached, "Demo.slf")) << "the mail carries the log in its body, not its archive";
}

} // namespace
} // namespace scryer
