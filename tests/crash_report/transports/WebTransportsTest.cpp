// The web uploads behind the transport interface: what they show on the sending dialog while the
// upload runs, the proxy they set, and the warning each code leaves.
#include "tests/crash_report/transports/RecordingSite.h"

#include "crash_report/base/LibraryWarning.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/transports/WebTransports.h"

#include <gtest/gtest.h>

#include <memory>

using namespace scryer;

namespace {

TEST(ReportWebCode, WarningTexts)
{
    const struct {
        const char* name;
        int warning;
        int32_t code;
        const char* error;
        const char* text;
    } rows[] = {
        {"HTTP", 6, -1, "ignored", "HTTP error code: -1 - Cannot find the \"wininet.dll\" library."},
        {"HTTP", 6, 500, "Internal Server Error", "HTTP error code: 500 (Internal Server Error)"},
        {"HTTPS", 7, 12029, "A connection with the server could not be established",
         "HTTPS error code: 12029 (A connection with the server could not be established)"},
        {"FTP", 8, 12003, "", "FTP error code: 12003"},
    };
    for (const auto& row : rows) {
        ResetLibraryWarning();
        EXPECT_FALSE(ReportWebCode(row.name, row.warning, row.code, row.error));
        EXPECT_EQ(LastWarningCode(), row.warning);
        EXPECT_EQ(LastWarningText(), row.text);
    }
    ResetLibraryWarning();
    EXPECT_TRUE(ReportWebCode("HTTP", 6, 0, "ignored"));
    EXPECT_EQ(LastWarningCode(), eeNone);
}

// An upload that reports each of its stages: the dialog follows them and is closed after the
// upload, whatever its code; the code decides the attempt and its warning.
TEST(WebTransports, StepsOnTheSendingDialogAndTheResult)
{
    const auto uploadReporting = [](int32_t code) {
        return [code](const UploadProgress& progress, std::string& errorText) {
            progress(0, 200, 0);
            progress(1, 200, 0);
            progress(2, 200, 50);
            progress(2, 200, 200);
            errorText = code ? "refused" : "";
            return code;
        };
    };
    const std::vector<std::string> steps = {"bar 0",
                                            "status Connecting with server...",
                                            "status Connected with server.",
                                            "status Sending message...",
                                            "bar 25",
                                            "status Sending message...",
                                            "bar 100",
                                            "close"};
    const struct {
        const char* name;
        bool ftp, https;
        int32_t code;
        const char* warning;
    } rows[] = {
        {"HTTP", false, false, 0, ""},
        {"HTTPS refused", false, true, 403, "HTTPS error code: 403 (refused)"},
        {"FTP", true, false, 0, ""},
        {"FTP refused", true, false, 12003, "FTP error code: 12003 (refused)"},
    };
    TScryerModuleOptions options;
    options.SetProxyAddress("proxy.test");
    options.SetProxyServerPort(3128);
    options.SetProxyLogin("pu");
    const std::vector<std::string> files = {"BugReport.zip"};
    const std::string logCopy;
    const ExceptionFacts exception;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResetLibraryWarning();
        SetWebProxy("", "", "");
        scryer::testing::RecordingSite site;
        const TransportJob job{options, files, logCopy, exception, site};
        const auto upload = uploadReporting(row.code);
        std::unique_ptr<ReportTransport> transport;
        if (row.ftp)
            transport = std::make_unique<FtpTransport>(
                [&](const FtpUpload&, std::string& error, const UploadProgress& p) { return upload(p, error); });
        else
            transport =
                std::make_unique<HttpTransport>(row.https, [&](const HttpUpload&, std::string& error,
                                                               const UploadProgress& p) { return upload(p, error); });
        EXPECT_EQ(transport->Send(job), row.code == 0);
        std::vector<std::string> expected = {"begin"};
        if (!row.ftp)
            expected.push_back("fields");
        expected.insert(expected.end(), steps.begin(), steps.end());
        EXPECT_EQ(site.seen, expected);
        EXPECT_EQ(LastWarningText(), row.warning);
        EXPECT_EQ(WebProxy().hostPort, "proxy.test:3128");
        EXPECT_EQ(WebProxy().user, "pu");
    }
    SetWebProxy("", "", "");
}

// Without an archive the upload has nothing to send: it succeeds without uploading.
TEST(WebTransports, NoArchiveNothingSent)
{
    TScryerModuleOptions options;
    const std::vector<std::string> none;
    const std::string logCopy;
    const ExceptionFacts exception;
    scryer::testing::RecordingSite site;
    const TransportJob job{options, none, logCopy, exception, site};
    bool uploaded = false;
    HttpTransport http(false, [&](const HttpUpload&, std::string&, const UploadProgress&) {
        uploaded = true;
        return 500;
    });
    EXPECT_TRUE(http.Send(job));
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(site.seen, (std::vector<std::string>{"begin", "fields"}));
}

} // namespace
