// The mail texts: the SMTP sender forms, base64 wrapping, quoted-printable, the MIME body byte for
// byte, dot-stuffing; the mailto link and command line with their encodings and length budget;
// the MAPI message as the mail client gets it.
#include "crash_report/transports/MailClient.h"
#include "crash_report/transports/MailtoUrl.h"
#include "crash_report/transports/SmtpMessage.h"
#include "tests/crash_report/transports/TransportTestServices.h"

#include <gtest/gtest.h>

using namespace scryer;

namespace {

TEST(SmtpMessage, SenderTexts)
{
    // A bare address gets the name as a quoted display name; a text that already has the
    // "<address>" form is kept as given.
    EXPECT_EQ(SmtpFromText("bugs@example.test", "Owner Name"), "\"Owner Name\" <bugs@example.test>");
    EXPECT_EQ(SmtpFromText("Bugs Desk <bugs@example.test>", "x"), "Bugs Desk <bugs@example.test>");
    // The envelope address is the text between "\" <" and ">"; when nothing follows "<", the
    // result is "".
    EXPECT_EQ(SmtpEnvelopeAddress("\"Owner Name\" <bugs@example.test>"), "bugs@example.test");
    // A display name without quotes: "\" <" does not occur, the envelope is the whole text.
    EXPECT_EQ(SmtpEnvelopeAddress("Bugs Desk <bugs@example.test>"), "Bugs Desk <bugs@example.test>");
    EXPECT_EQ(SmtpEnvelopeAddress("\"x\" <"), "");
}

// A CR LF follows each full 80 characters. A shorter last line gets none, and empty input stays
// empty.
TEST(SmtpMessage, Base64LinesOf80)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abcd", "abcd"}, // a short last line: the part's own CR LF ends it
        {std::string(80, 'Q'), std::string(80, 'Q') + "\r\n"},
        {std::string(160, 'Q'), std::string(80, 'Q') + "\r\n" + std::string(80, 'Q') + "\r\n"},
        {std::string(160, 'Q') + "R", std::string(80, 'Q') + "\r\n" + std::string(80, 'Q') + "\r\nR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapBase64Lines(c.in), c.out) << c.in.size();
    // The type comes from the extension without regard to case; "png" with no dot has no extension
    // and gets the generic type.
    EXPECT_EQ(AttachmentContentType("C:\\x\\Shot.PnG"), "image/png");
    EXPECT_EQ(AttachmentContentType("report.zip"), "application/octet-stream");
    EXPECT_EQ(AttachmentContentType("png"), "application/octet-stream");
}

// Bytes of 128 and above, "=", NUL and 0x7F become "=XX" in upper-case hex. Every line-break form
// becomes CR LF, and a blank or tab at a line's end is escaped.
TEST(SmtpMessage, QuotedPrintableTable)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"C:\\Arquivos\\Relat\xF3rio \xE9 = 5", "C:\\Arquivos\\Relat=F3rio =E9 =3D 5"},
        {"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd"},                    // every break a CR LF
        {"end \r\ntab\t\nlast ", "end=20\r\ntab=09\r\nlast=20"}, // blanks at a line's end
        {std::string("nul\0byte\x7F", 9), "nul=00byte=7F"},
        {".dot", ".dot"}, // dot-stuffing is the message's business
        {std::string(75, 'x'), std::string(75, 'x')},
        {std::string(76, 'x'), std::string(75, 'x') + "=\r\nx"},
        {std::string(74, 'x') + "\xE9", std::string(74, 'x') + "=\r\n=E9"}, // an escape is never split
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedPrintable(c.in), c.out) << c.in;
    // Long text: 7-bit, lines of at most 76 characters.
    std::string report;
    // char(i) walks every byte value, NUL and line breaks included, and runs of up to 96 high
    // bytes stress both the escaping and the soft breaks.
    for (int i = 0; i < 300; ++i)
        report += char(i) + std::string(i % 97, '\xE7');
    const std::string qp = QuotedPrintable(report);
    size_t line = 0;
    for (char c : qp) {
        ASSERT_LT(static_cast<unsigned char>(c), 128u);
        ASSERT_NE(c, '\0');
        line = c == '\n' ? 0 : line + 1;
        // The counter also counts the CR before each LF, hence 77.
        ASSERT_LE(line, 77u); // 76 and the CR
    }
    EXPECT_EQ(MimeCharsetName(1252), "windows-1252");
    EXPECT_EQ(MimeCharsetName(1250), "windows-1250");
    EXPECT_EQ(MimeCharsetName(932), "Shift_JIS");
    EXPECT_EQ(MimeCharsetName(65001), "UTF-8");
}

// The text part is quoted-printable in the given charset, and each attachment is base64 with its
// name. A quote or line break in a name becomes "_". A full 80-character base64 line gets its own
// CR LF from the wrapping and then the part's, hence two pairs after shot.png. An empty file
// leaves a blank line.
TEST(SmtpMessage, GoldenMime)
{
    const std::vector<MimeAttachment> files = {{"shot.png", "image/png", std::string(80, 'A')},
                                               {"BugReport.zip", "application/octet-stream", "UEsD"},
                                               {"odd\"name\r\n.zip", "application/octet-stream", ""}};
    // The boundary is fixed, so the body can be compared whole.
    const std::string b = kMimeBoundary;
    EXPECT_EQ(SmtpMimeBody("Body text \xE9", files, "windows-1252"),
              "This is a multi-part message in MIME format\r\n\r\n--" + b +
                  "\r\nContent-Type: text/plain; charset=\"windows-1252\"\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\nBody text =E9\r\n"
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
                  "        filename=\"BugReport.zip\"\r\n\r\nUEsD\r\n"
                  "\r\n--" +
                  b +
                  "\r\nContent-Type: application/octet-stream;\r\n        name=\"odd_name__.zip\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                  "        filename=\"odd_name__.zip\"\r\n\r\n\r\n"
                  "--" +
                  b + "--\r\n");
}

// The header runs Date, From, Subject, To in angle brackets, Content-Type with the boundary,
// MIME-Version, and a Message-ID built from the number 1234. Each line-break form becomes CR LF,
// and each line starting with "." gains another.
TEST(SmtpMessage, MessageTextIsDotStuffed)
{
    SmtpHeaderValues h{"Sat, 12 Dec 2026 19:00:00 +0000", "\"O\" <a@b.test>", "Crash", "r@x.test", 1234};
    const std::string text = SmtpMessageText(h, SmtpMimeBody("line\n.\n.hidden\rlast", {}, "windows-1252"));
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4),
              "Date: Sat, 12 Dec 2026 19:00:00 +0000\r\nFrom: \"O\" <a@b.test>\r\nSubject: Crash\r\nTo: <r@x.test>\r\n"
              "Content-Type: multipart/mixed; boundary=\"=_xcjvnxkbhvfkxzhfdbvzldjhfv\";\r\nMIME-Version: 1.0\r\n"
              "Message-ID: <1234@scryerlog.invalid>\r\n\r\n");
    EXPECT_NE(text.find("\r\nline\r\n..\r\n..hidden\r\nlast\r\n"), std::string::npos);
    // The text closes with a lone "." after the closing boundary, and no earlier line is a lone
    // dot.
    EXPECT_EQ(text.substr(text.size() - 5), "--\r\n.");
    EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos); // no early end of DATA
    // DotStuff also turns a bare LF into CR LF while doubling each leading dot.
    EXPECT_EQ(DotStuff(".a\r\n\r\n.\n"), "..a\r\n\r\n..\r\n");
}

// Blanks, "&" and line breaks are escaped, while "-", digits and byte 0xE1 are kept.
// BuildMailtoUrl joins recipients with ",", escapes "?" in the subject as %3F, and puts three CR
// LF pairs between the body and the report.
TEST(MailtoUrl, GoldenEncoding)
{
    EXPECT_EQ(MailtoEncode("Ol\xE1 mundo & co"), "Ol\xE1%20mundo%20%26%20co");
    EXPECT_EQ(MailtoEncode("a\r\nb-9"), "a%0D%0Ab-9");
    EXPECT_EQ(BuildMailtoUrl({"a@x.test", "b c\"&@y.test"}, "S?", "B", "R", kMaxCommandLine),
              "mailto:a@x.test,b%20c%22%26@y.test?Subject=S%3F&Body=B%0D%0A%0D%0A%0D%0AR");
}

// Every "%1" is replaced by the link, whether or not it is quoted; a command without "%1" stays as
// it is and gets no link.
TEST(MailtoUrl, CommandLineTable)
{
    const struct {
        const char* command;
        const char* line;
    } cases[] = {
        {"\"C:\\Mail\\mail.exe\" %1",
         "\"C:\\Mail\\mail.exe\" mailto:a@x.test?Subject=S%0D%0AT&Body=B%0D%0A%0D%0A%0D%0AR"},
        {"mail.exe /compose \"%1\" /again %1",
         "mail.exe /compose \"mailto:a@x.test?Subject=S%0D%0AT&Body=B%0D%0A%0D%0A%0D%0AR\" /again "
         "mailto:a@x.test?Subject=S%0D%0AT&Body=B%0D%0A%0D%0A%0D%0AR"},
        {"mail.exe", "mail.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailtoCommandLine(c.command, {"a@x.test"}, "S\r\nT", "B", "R"), c.line) << c.command;
    // Two links of a long report share the budget: the line fits, each link whole.
    const std::string line = MailtoCommandLine("m.exe %1 %1", {"a@x.test"}, "S", "B", std::string(40000, '#'));
    EXPECT_LE(line.size(), kMaxCommandLine);
    EXPECT_GT(line.size(), kMaxCommandLine - 16);
    const size_t second = line.find(" mailto:", 10);
    ASSERT_NE(second, std::string::npos);
    // "m.exe " is six characters, so the first link starts at 6 and must equal the second.
    EXPECT_EQ(line.substr(6, second - 6), line.substr(second + 1));
}

// Every "#" grows to three characters, so the report must be cut. For each budget the URL fits,
// falls short by at most two (never splitting an escape) and carries the cut marker.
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
    // A short report is sent whole, with no marker.
    const std::string whole = BuildMailtoUrl({"a@x.test"}, "S", "B", "short", kMaxCommandLine);
    EXPECT_EQ(whole.find("%5B"), std::string::npos);
}

TEST(MapiMessage, ContentsAsTheClientGetsThem)
{
    // Restores the transport services when the test ends, so the overrides below do not reach
    // later tests.
    struct Restore {
        TransportServices saved = Transport();
        ~Restore() { Transport() = saved; }
    } restore;
    RecordedWarnings services;
    // The environment is expanded by replacing the first "%APP%"; file names get a "D_" prefix;
    // any path containing "missing" counts as absent.
    Transport().expandEnvironment = [](std::string_view t) {
        std::string s(t);
        const size_t at = s.find("%APP%");
        return at == std::string::npos ? s : s.replace(at, 5, "Brisavel");
    };
    Transport().decorateFileName = [](const std::string& path) { return "D_" + path.substr(path.rfind('/') + 1); };
    const auto exists = [](const std::string& f) { return f.find("missing") == std::string::npos; };
    const auto fullPath = [](const std::string& f) { return "/full" + f; };
    // A 300-character address is cut: the name to 256 characters, and "SMTP:" plus 251 characters
    // to 256 in all.
    const std::string longAddress(300, 'a');
    const SendOptionSet cases[] = {SendOptionSet{}, SendOption::ShowProgress,
                                   SendOption::ShowProgress | SendOption::InBackground};
    for (const SendOptionSet options : cases) {
        Transport().sendOptions = [options] { return options; };
        const MapiMessageContents m =
            BuildMapiMessage("a@x.test; ;b@y.test," + longAddress, "%APP% crashed\r\nagain", "Body of %APP%\r\nline 2",
                             {"/t/BugReport.zip", "/t/missing.zip", ""}, {"/t/shot.png"}, exists, fullPath);
        SCOPED_TRACE(options.Bits());
        EXPECT_EQ(m.subject, "Brisavel crashed again");
        EXPECT_EQ(m.note, "Body of Brisavel\r\nline 2");
        ASSERT_EQ(m.recipients.size(), 3u);
        EXPECT_EQ(m.recipients[0].name, "a@x.test");
        EXPECT_EQ(m.recipients[0].address, "SMTP:a@x.test");
        EXPECT_EQ(m.recipients[1].address, "SMTP:b@y.test");
        EXPECT_EQ(m.recipients[2].name, std::string(256, 'a'));
        EXPECT_EQ(m.recipients[2].address, "SMTP:" + std::string(251, 'a'));
        ASSERT_EQ(m.attachments.size(), 2u); // the extra file first, the missing one left out
        EXPECT_EQ(m.attachments[0].path, "/full/t/shot.png");
        EXPECT_EQ(m.attachments[0].fileName, "D_shot.png");
        EXPECT_EQ(m.attachments[1].path, "/full/t/BugReport.zip");
        EXPECT_EQ(m.attachments[1].fileName, "D_BugReport.zip");
        // InBackground does not change the flags; only ShowProgress does.
        EXPECT_EQ(m.flags, options.Has(SendOption::ShowProgress) ? 9u : 1u);
    }
    // An empty recipient text gives no recipients, and a list holding only missing files gives no
    // attachments.
    const MapiMessageContents none = BuildMapiMessage("", "", "", {"/t/missing.zip"}, {}, exists, fullPath);
    EXPECT_TRUE(none.recipients.empty());
    EXPECT_TRUE(none.attachments.empty());
}

} // namespace
