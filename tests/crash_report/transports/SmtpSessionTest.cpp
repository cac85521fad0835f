// SMTP delivery against smtp_sink.py and MX lookups against dns_mx.py, both on 127.0.0.1 and
// started by transport-peers.sh (natively, or under Wine inside a private network namespace).
#include "crash_report/transports/MailHostLookup.h"
#include "crash_report/transports/SSockets.h"
#include "crash_report/transports/SmtpDelivery.h"
#include "tests/crash_report/transports/TransportTestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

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
            sockets::SleepMs(10);
        for (int k = 0; k < count; ++k)
            out.push_back(ReadText(Name(++next_) + ".session"));
        return out;
    }
    std::string Message(int sessionFromEnd = 0) const { return ReadText(Name(next_ - sessionFromEnd) + ".eml"); }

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
        r.quietGapMs = 30;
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

TEST_F(SmtpSession, DefaultQuietGap)
{
    SmtpRequest r = Request("to@example.test");
    r.quietGapMs = 1000;
    const uint32_t start = sockets::TickMs();
    EXPECT_TRUE(SendMailSmtp(r, "to@example.test"));
    EXPECT_GE(sockets::TickMs() - start, 6000u); // one quiet second after each of the 7 replies
    Sessions(1);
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
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(500, '\x01');
    WriteText(dir_ + "/exact80.bin", exact);
    WriteText(dir_ + "/shot.png", png);
    SmtpRequest r = Request("to@example.test");
    r.files = {dir_ + "/exact80.bin", dir_ + "/shot.png", dir_ + "/missing.bin"};
    r.extraFiles = {""};
    r.body = "first\r\n.\r\n.hidden\nQUIT\r\nlast";
    EXPECT_TRUE(SendMailSmtpToAll(r));
    Sessions(1);
    const std::string m = Message();
    EXPECT_NE(m.find("\r\n\r\nfirst\r\n.\r\n.hidden\r\nQUIT\r\nlast\r\n"), std::string::npos) << m;
    EXPECT_NE(m.find("filename=\"exact80.bin\"\r\n\r\n" + TestBase64(exact) + "\r\n\r\n\r\n--"), std::string::npos);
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

TEST_F(SmtpSession, DirectDeliveryThroughTheMailHost)
{
    SmtpRequest r = Request("someone@mx.example.test; x@nomx.test; other@mx2.example.test");
    r.direct = true;
    r.user = "reporter"; // never used towards a mail host
    r.password = "pa55";
    EXPECT_TRUE(SendMailSmtpToAll(r));
    const auto s = Sessions(2);
    EXPECT_EQ(s[0].rfind("HELO ", 0), 0u) << s[0];
    EXPECT_NE(s[0].find("RCPT TO:<someone@mx.example.test>\nDATA"), std::string::npos);
    EXPECT_NE(s[1].find("RCPT TO:<other@mx2.example.test>\nDATA"), std::string::npos);
    ASSERT_EQ(warnings_.list.size(), 1u);
    EXPECT_EQ(warnings_.list[0].second, "[SMTP] Cannot resolve the \"nomx.test\" MX record.");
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
