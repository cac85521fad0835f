// SMTP delivery against smtp_sink.py and MX lookups against dns_mx.py, both on 127.0.0.1 and
// started by transport-peers.sh (natively, or under Wine inside a private network namespace).
#include "crash_report/transports/MailHostLookup.h"
#include "crash_report/transports/SSockets.h"
#include "crash_report/transports/SmtpDelivery.h"
#include "tests/crash_report/transports/TransportTestServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace scryer;

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool InNamespace() { return Env("ORV_PRIVATE_NETNS") == "1"; }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

class SmtpSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = Env("ORV_PEER_DIR");
        if (dir_.empty() || Env("ORV_SMTP_PORT").empty())
            GTEST_SKIP() << "run through transport-peers.sh";
        port_ = uint16_t(std::atoi(Env("ORV_SMTP_PORT").c_str()));
        const uint16_t dns = uint16_t(std::atoi(Env("ORV_DNS_PORT").c_str()));
        // Inside the namespace the machine's own list (our resolv.conf: 127.0.0.1) is used as is.
        if (InNamespace())
            SetDnsServerProvider(nullptr);
        else
            SetDnsServerProvider([dns] { return std::vector<DnsServer>{{"127.0.0.1", dns}}; });
        while (Exists(next_ + 1))
            ++next_;
    }
    void TearDown() override { SetDnsServerProvider(nullptr); }

    bool Exists(int n) const { return std::ifstream(Name(n) + ".session").good(); }
    std::string Name(int n) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "/%03d", n);
        return dir_ + name;
    }

    // The next `count` sessions' command lists, waiting for the sink to write them.
    std::vector<std::string> Sessions(int count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < 500 && !Exists(next_ + count); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int k = 0; k < count; ++k)
            out.push_back(ReadText(Name(++next_) + ".session"));
        return out;
    }
    std::string Message(int sessionFromEnd = 0) const { return ReadText(Name(next_ - sessionFromEnd) + ".eml"); }

    // Sends to a sentinel recipient and takes its session: any session an earlier send left
    // unaccounted would come first and show here.
    void ExpectNothingElseReachedTheSink()
    {
        EXPECT_TRUE(SendMailSmtp(Request("sentinel@example.test"), "sentinel@example.test"));
        const std::string session = Sessions(1)[0];
        EXPECT_NE(session.find("RCPT TO:<sentinel@example.test>"), std::string::npos) << session;
    }

    SmtpRequest Request(const std::string& recipients) const
    {
        SmtpRequest r;
        r.from = "sender@example.test";
        r.host = "127.0.0.1";
        r.port = port_;
        r.recipients = recipients;
        r.body = "Report body";
        r.subject = "Crash\r\nreport";
        r.timeoutMs = 5000;
        return r;
    }

    std::string dir_;
    uint16_t port_ = 0;
    int next_ = 0;
    RecordedWarnings warnings_;
};

TEST_F(SmtpSession, GoldenDialogues)
{
    const std::string host = sockets::LocalHostName();
    const struct {
        const char *user, *password;
        bool sent;
        std::string commands;
    } cases[] = {
        {"", "", true,
         "HELO " + host + "\nRSET\nMAIL FROM:<sender@example.test>\nRCPT TO:<to@example.test>\nDATA\ndata:"},
        {"reporter", "pa55", true,
         "EHLO " + host +
             "\nRSET\nAUTH LOGIN\nuser:reporter\npassword:pa55\nMAIL FROM:<sender@example.test>\n"
             "RCPT TO:<to@example.test>\nDATA\ndata:"},
        {"reporter", "", false, "EHLO " + host + "\nRSET\nAUTH LOGIN\nuser:reporter\n"},
        {"", "pa55", false, "EHLO " + host + "\nRSET\nAUTH LOGIN\n"},
    };
    for (const auto& c : cases) {
        SmtpRequest r = Request("to@example.test");
        r.user = c.user;
        r.password = c.password;
        EXPECT_EQ(SendMailSmtpToAll(r), c.sent) << c.user << "/" << c.password;
        const std::string session = Sessions(1)[0];
        EXPECT_EQ(session.substr(0, c.commands.size()), c.commands) << session;
    }
    EXPECT_TRUE(warnings_.list.empty());
    // The subject goes out on one line, the From text with the owner's name.
    EXPECT_NE(Message(2).find("\r\nSubject: Crash report\r\nTo: <to@example.test>\r\n"), std::string::npos);
    EXPECT_NE(Message(2).find("From: \"Test Owner\" <sender@example.test>\r\n"), std::string::npos);
}

// A reply is read up to its final line, whatever pauses come inside it, and judged by its code,
// which must be three digits and then a blank, a hyphen or the line's end.
TEST_F(SmtpSession, RepliesAreReadToTheirFinalLine)
{
    const struct {
        const char* sender;
        bool sent;
        const char* inWarning; // the log's end when refused
    } cases[] = {
        {"slow", true, ""}, // "250-", "250-", two seconds, "250 ": one reply
        {"split", true, ""},
        {"bare", true, ""},
        {"lf", true, ""},
        {"code2500", false, "2500 sender ok\r\n"},
        {"code25", false, "25 sender ok\r\n"},
        {"nosep", false, "250sender ok\r\n"},
        {"mixed", false, "250-first\r\n251 second\r\n"},
        {"letters", false, "2x0 sender ok\r\n"},
        {"close", false, "Connection closed by the server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        warnings_.list.clear();
        SmtpRequest r = Request("to@example.test");
        r.from = std::string(c.sender) + "@example.test";
        EXPECT_EQ(SendMailSmtpToAll(r), c.sent);
        const std::string session = Sessions(1)[0];
        // The commands after MAIL FROM went out only when its reply was taken whole.
        EXPECT_EQ(session.find("RCPT TO:<to@example.test>\nDATA\ndata:") != std::string::npos, c.sent) << session;
        if (c.sent) {
            EXPECT_TRUE(warnings_.list.empty());
        } else {
            ASSERT_EQ(warnings_.list.size(), 1u);
            const std::string& text = warnings_.list[0].second;
            EXPECT_EQ(text.rfind("[SMTP] ", 0), 0u) << text;
            EXPECT_NE(text.find(std::string("MAIL FROM:<") + c.sender + "@example.test>\r\n"), std::string::npos)
                << text;
            EXPECT_NE(text.find(c.inWarning), std::string::npos) << text;
            EXPECT_EQ(session.find("RCPT"), std::string::npos) << session;
        }
    }
}

// CR, LF or NUL in a value bound for a command line never reaches the server as a line of its own:
// a recipient holding one is refused (the others are sent), sender texts are made single-line.
TEST_F(SmtpSession, LineBreaksNeverReachACommandLine)
{
    const struct {
        std::string recipient;
        const char* shown;
    } recipients[] = {
        {"bad@x.test>\r\nRSET\r\nRCPT TO:<evil@x.test", "bad@x.test><CR><LF>RSET<CR><LF>RCPT TO:<evil@x.test"},
        {"bad@x.test\nDATA", "bad@x.test<LF>DATA"},
        {"bad@x.test\rQUIT", "bad@x.test<CR>QUIT"},
        {std::string("bad@x.test\0RSET", 15), "bad@x.test<NUL>RSET"},
    };
    for (const auto& c : recipients) {
        SCOPED_TRACE(c.shown);
        warnings_.list.clear();
        EXPECT_TRUE(SendMailSmtpToAll(Request("ok@x.test; " + c.recipient)));
        const std::string session = Sessions(1)[0];
        const std::string host = sockets::LocalHostName();
        EXPECT_EQ(session, "HELO " + host + "\nRSET\nMAIL FROM:<sender@example.test>\nRCPT TO:<ok@x.test>\nDATA\n" +
                               session.substr(session.find("data:")));
        ASSERT_EQ(warnings_.list.size(), 1u);
        EXPECT_EQ(warnings_.list[0], std::make_pair(5, "[SMTP] The recipient \"" + std::string(c.shown) +
                                                           "\" holds a line break or NUL character: nothing was "
                                                           "sent to it."));
        // One recipient alone, refused: the send fails.
        EXPECT_FALSE(SendMailSmtp(Request(c.recipient), c.recipient));
        ExpectNothingElseReachedTheSink();
    }

    // The sender's address and name go out on one line each.
    warnings_.list.clear();
    SmtpRequest r = Request("to@example.test");
    r.from = "sender@example.test\r\nRCPT TO:<evil@x.test>";
    Transport().senderName = [] { return std::string("Owner\r\nBcc: evil@x.test"); };
    EXPECT_TRUE(SendMailSmtpToAll(r));
    const std::string session = Sessions(1)[0];
    EXPECT_NE(session.find("\nMAIL FROM:<sender@example.test RCPT TO:<evil@x.test>>\nRCPT TO:<to@example.test>\n"),
              std::string::npos)
        << session;
    EXPECT_EQ(session.find("evil@x.test>\nRCPT TO:<evil"), std::string::npos);
    const std::string m = Message();
    EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos) << m;
    EXPECT_NE(m.find("\r\nFrom: sender@example.test RCPT TO:<evil@x.test>\r\n"), std::string::npos) << m;
    r.from = "sender@example.test";
    EXPECT_TRUE(SendMailSmtpToAll(r));
    Sessions(1);
    EXPECT_NE(Message().find("\r\nFrom: \"Owner Bcc: evil@x.test\" <sender@example.test>\r\n"), std::string::npos);
    EXPECT_TRUE(warnings_.list.empty());
}

TEST_F(SmtpSession, RefusedAndForwardedRecipients)
{
    EXPECT_TRUE(SendMailSmtpToAll(Request("a@x.test; refused@y.test , forward@z.test")));
    const auto s = Sessions(3);
    EXPECT_NE(s[0].find("RCPT TO:<a@x.test>\nDATA\ndata:"), std::string::npos);
    EXPECT_NE(s[1].find("RCPT TO:<refused@y.test>\n"), std::string::npos);
    EXPECT_EQ(s[1].find("DATA"), std::string::npos);
    EXPECT_NE(s[2].find("RCPT TO:<forward@z.test>\nDATA\ndata:"), std::string::npos);
    ASSERT_EQ(warnings_.list.size(), 1u);
    EXPECT_EQ(warnings_.list[0].first, 5);
    EXPECT_EQ(warnings_.list[0].second.rfind("[SMTP] ", 0), 0u);
    EXPECT_NE(warnings_.list[0].second.find("RCPT TO:<refused@y.test>\r\n550 no such user"), std::string::npos);
}

TEST_F(SmtpSession, MessageBytesAndDotStuffing)
{
    const std::string exact(60, '\x7F'); // 80 base64 characters: one line, one CR LF
    const std::string odd(61, '\x7E');   // 84: a line of 80 and one of 4
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(500, '\x01');
    WriteText(dir_ + "/exact80.bin", exact);
    WriteText(dir_ + "/odd84.bin", odd);
    WriteText(dir_ + "/shot.png", png);
    SmtpRequest r = Request("to@example.test");
    r.files = {dir_ + "/exact80.bin", dir_ + "/odd84.bin", dir_ + "/shot.png", dir_ + "/missing.bin"};
    r.extraFiles = {""};
    // The report's Windows-1252 text: accented letters, "=", long lines, a line of its own ".".
    const std::string body =
        "first\r\n.\r\n.hidden\nQUIT\r\nC:\\Relat\xF3rios\\a\xE7\xE3o = 5\r\n" + std::string(100, 'L') + " \r\nlast";
    r.body = body;
    EXPECT_TRUE(SendMailSmtpToAll(r));
    Sessions(1);
    // check_mail.py reads the text part back and compares it with this.
    WriteText(Name(next_) + ".body", "first\r\n.\r\n.hidden\r\nQUIT\r\nC:\\Relat\xF3rios\\a\xE7\xE3o = 5\r\n" +
                                         std::string(100, 'L') + " \r\nlast\r\n");
    const std::string m = Message();
    EXPECT_NE(m.find("Content-Type: text/plain; charset=\"windows-1252\"\r\n"
                     "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                     "first\r\n.\r\n.hidden\r\nQUIT\r\nC:\\Relat=F3rios\\a=E7=E3o =3D 5\r\n" +
                     std::string(75, 'L') + "=\r\n" + std::string(25, 'L') + "=20\r\nlast\r\n"),
              std::string::npos)
        << m;
    for (char c : m)
        ASSERT_LT(static_cast<unsigned char>(c), 128u) << "the message is 7-bit";
    EXPECT_NE(m.find("filename=\"exact80.bin\"\r\n\r\n" + TestBase64(exact) + "\r\n\r\n\r\n--"), std::string::npos);
    const std::string odd64 = TestBase64(odd);
    EXPECT_NE(m.find("filename=\"odd84.bin\"\r\n\r\n" + odd64.substr(0, 80) + "\r\n" + odd64.substr(80) + "\r\n\r\n--"),
              std::string::npos);
    EXPECT_NE(m.find("Content-Type: image/png;\r\n        name=\"shot.png\""), std::string::npos);
    EXPECT_EQ(m.find("missing.bin"), std::string::npos);
    EXPECT_TRUE(warnings_.list.empty());
}

TEST_F(SmtpSession, RefusalShowsTheLogWithoutCredentials)
{
    SmtpRequest r = Request("to@example.test");
    r.from = "refuse@example.test";
    r.user = "reporter";
    r.password = "pa55";
    EXPECT_FALSE(SendMailSmtpToAll(r));
    Sessions(1);
    ASSERT_EQ(warnings_.list.size(), 1u);
    const std::string& text = warnings_.list[0].second;
    EXPECT_NE(text.find("Connected to 127.0.0.1 port " + std::to_string(port_)), std::string::npos) << text;
    EXPECT_NE(text.find("AUTH LOGIN\r\n334"), std::string::npos) << text;
    EXPECT_NE(text.find("MAIL FROM:<refuse@example.test>\r\n550 sender refused"), std::string::npos) << text;
    EXPECT_EQ(text.find(TestBase64("reporter")), std::string::npos) << text;
    EXPECT_EQ(text.find(TestBase64("pa55")), std::string::npos) << text;
}

TEST_F(SmtpSession, ClosedPortFails)
{
    SmtpRequest r = Request("to@example.test");
    r.port = 1; // nothing listens there
    EXPECT_FALSE(SendMailSmtpToAll(r));
    ASSERT_EQ(warnings_.list.size(), 1u);
    EXPECT_NE(warnings_.list[0].second.find("[SMTP] Connection error: \""), std::string::npos)
        << warnings_.list[0].second;
}

// Direct delivery asks each recipient's mail host. A domain without one ends the whole send as
// failed: the report counts as undelivered (and is kept with the unsent ones when asked).
TEST_F(SmtpSession, DirectDeliveryThroughTheMailHost)
{
    const struct {
        const char* recipients;
        bool sent;
        std::vector<const char*> delivered;
    } cases[] = {
        {"someone@mx.example.test; other@mx2.example.test",
         true,
         {"someone@mx.example.test", "other@mx2.example.test"}},
        {"someone@mx.example.test; x@nomx.test; other@mx2.example.test", false, {"someone@mx.example.test"}},
        {"x@nomx.test; other@mx2.example.test", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipients);
        warnings_.list.clear();
        SmtpRequest r = Request(c.recipients);
        r.direct = true;
        r.user = "reporter"; // never used towards a mail host
        r.password = "pa55";
        EXPECT_EQ(SendMailSmtpToAll(r), c.sent);
        const auto s = Sessions(int(c.delivered.size()));
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].rfind("HELO ", 0), 0u) << s[i];
            EXPECT_NE(s[i].find(std::string("RCPT TO:<") + c.delivered[i] + ">\nDATA"), std::string::npos) << s[i];
        }
        if (c.sent) {
            EXPECT_TRUE(warnings_.list.empty());
        } else {
            ASSERT_EQ(warnings_.list.size(), 1u);
            EXPECT_EQ(warnings_.list[0].second, "[SMTP] Cannot resolve the \"nomx.test\" MX record.");
        }
        ExpectNothingElseReachedTheSink();
    }
    const std::string queries = ReadText(dir_ + "/dns.log");
    EXPECT_NE(queries.find("mx.example.test 15 127.0.0.1"), std::string::npos) << queries;
    EXPECT_NE(queries.find("nomx.test 15 127.0.0.1"), std::string::npos) << queries;
}

TEST_F(SmtpSession, NamespaceKeepsEverythingOnLoopback)
{
    if (!InNamespace())
        GTEST_SKIP() << "only inside the private network namespace";
    const std::vector<DnsServer> system = SystemDnsServers();
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].address, "127.0.0.1");
    for (bool tcp : {false, true}) {
        TScryerClientSocket outside(kFixedDnsServer, 500, tcp, 53);
        EXPECT_THROW(outside.Connect(), EScryerSocketError) << tcp;
    }
    // A name our responder does not know: resolution fails and nothing is connected.
    SmtpRequest r = Request("to@example.test");
    r.host = "no-such-host.invalid";
    EXPECT_FALSE(SendMailSmtp(r, "to@example.test"));
    ASSERT_EQ(warnings_.list.size(), 1u);
    EXPECT_NE(warnings_.list[0].second.find("Cannot resolve host \"no-such-host.invalid\""), std::string::npos);
}

} // namespace
