// The SMTP mail text: sender forms, base64 wrapping, the MIME body byte for byte, dot-stuffing,
// and the mailto link with its encodings and length budget.
#include "crash_report/transports/MailtoUrl.h"
#include "crash_report/transports/SmtpMessage.h"

#include <gtest/gtest.h>

using namespace scryer;

namespace {

TEST(SmtpMessage, SenderTexts)
{
    EXPECT_EQ(SmtpFromText("bugs@example.test", "Owner Name"), "\"Owner Name\" <bugs@example.test>");
    EXPECT_EQ(SmtpFromText("Bugs Desk <bugs@example.test>", "x"), "Bugs Desk <bugs@example.test>");
    EXPECT_EQ(SmtpEnvelopeAddress("\"Owner Name\" <bugs@example.test>"), "bugs@example.test");
    // A display name without quotes: "\" <" does not occur, the envelope is the whole text.
    EXPECT_EQ(SmtpEnvelopeAddress("Bugs Desk <bugs@example.test>"), "Bugs Desk <bugs@example.test>");
    EXPECT_EQ(SmtpEnvelopeAddress("\"x\" <"), "");
}

TEST(SmtpMessage, Base64LinesOf80)
{
    EXPECT_EQ(WrapBase64Lines(""), "");
    EXPECT_EQ(WrapBase64Lines("abcd"), "abcd\r\n");
    const std::string full(160, 'Q');
    EXPECT_EQ(WrapBase64Lines(full), std::string(80, 'Q') + "\r\n" + std::string(80, 'Q') + "\r\n");
    EXPECT_EQ(WrapBase64Lines(full + "R"), std::string(80, 'Q') + "\r\n" + std::string(80, 'Q') + "\r\nR\r\n");
    EXPECT_EQ(AttachmentContentType("C:\\x\\Shot.PnG"), "image/png");
    EXPECT_EQ(AttachmentContentType("report.zip"), "application/octet-stream");
    EXPECT_EQ(AttachmentContentType("png"), "application/octet-stream");
}

TEST(SmtpMessage, GoldenMime)
{
    const std::vector<MimeAttachment> files = {{"shot.png", "image/png", std::string(80, 'A')},
                                               {"BugReport.zip", "application/octet-stream", "UEsD"}};
    const std::string b = kMimeBoundary;
    EXPECT_EQ(SmtpMimeBody("Body text", files),
              "This is a multi-part message in MIME format\r\n\r\n--" + b +
                  "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\nBody text\r\n"
                  "\r\n--" +
                  b +
                  "\r\nContent-Type: image/png;\r\n        name=\"shot.png\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                  "        filename=\"shot.png\"\r\n\r\n" +
                  std::string(80, 'A') +
                  "\r\n\r\n"
                  "\r\n--" +
                  b +
                  "\r\nContent-Type: application/octet-stream;\r\n        name=\"BugReport.zip\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                  "        filename=\"BugReport.zip\"\r\n\r\nUEsD\r\n\r\n"
                  "--" +
                  b + "--\r\n");
}

TEST(SmtpMessage, MessageTextIsDotStuffed)
{
    SmtpHeaderValues h{"Sat, 12 Dec 2026 19:00:00 +0000", "\"O\" <a@b.test>", "Crash", "r@x.test", 1234};
    const std::string text = SmtpMessageText(h, SmtpMimeBody("line\n.\n.hidden\rlast", {}));
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4),
              "Date: Sat, 12 Dec 2026 19:00:00 +0000\r\nFrom: \"O\" <a@b.test>\r\nSubject: Crash\r\nTo: <r@x.test>\r\n"
              "Content-Type: multipart/mixed; boundary=\"=_xcjvnxkbhvfkxzhfdbvzldjhfv\";\r\nMIME-Version: 1.0\r\n"
              "Message-ID: <1234@scryerlog.invalid>\r\n\r\n");
    EXPECT_NE(text.find("\r\nline\r\n..\r\n..hidden\r\nlast\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "--\r\n.");
    EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos); // no early end of DATA
    EXPECT_EQ(DotStuff(".a\r\n\r\n.\n"), "..a\r\n\r\n..\r\n");
}

TEST(MailtoUrl, GoldenEncoding)
{
    EXPECT_EQ(MailtoEncode("Ol\xE1 mundo & co"), "Ol\xE1%20mundo%20%26%20co");
    EXPECT_EQ(MailtoEncode("a\r\nb-9"), "a%0D%0Ab-9");
    EXPECT_EQ(BuildMailtoUrl({"a@x.test", "b c\"&@y.test"}, "S?", "B", "R", kMaxCommandLine),
              "mailto:a@x.test,b%20c%22%26@y.test?Subject=S%3F&Body=B%0D%0A%0D%0A%0D%0AR");
}

TEST(MailtoUrl, LongReportIsCutToTheBudget)
{
    const std::string report(20000, '#'); // each becomes %23
    for (size_t budget : {1000u, 1001u, 1002u, 30000u}) {
        const std::string url = BuildMailtoUrl({"a@x.test"}, "S", "B", report, budget);
        EXPECT_LE(url.size(), budget);
        EXPECT_GT(url.size(), budget - 3);
        EXPECT_NE(url.find("%5B%2E%2E%2E%5D"), std::string::npos);
        const size_t body = url.find("&Body=") + 6;
        for (size_t i = body; i < url.size(); ++i) {
            if (url[i] == '%') {
                ASSERT_LE(i + 2, url.size() - 1) << budget; // every escape whole
            }
        }
    }
    const std::string whole = BuildMailtoUrl({"a@x.test"}, "S", "B", "short", kMaxCommandLine);
    EXPECT_EQ(whole.find("%5B"), std::string::npos);
}

} // namespace
