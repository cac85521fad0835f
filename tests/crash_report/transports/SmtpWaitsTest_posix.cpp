// Every wait of an SMTP delivery ends within the request's time-out, against loopback peers that
// this test runs: one whose queue of connections is full (the connect waits), one that accepts
// and never greets, one that stops reading at DATA (the sends wait). A peer that closes in the
// middle of DATA ends the session at once, far below the time-out.
#include "crash_report/transports/SmtpDelivery.h"
#include "tests/crash_report/transports/TransportTestServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace scryer;

namespace {

// A case that waits has a short time-out; one that ends at once a long one, which it must stay far
// below (building the 32 MB message is work of its own, slow under the sanitizers).
constexpr uint32_t kShortMs = 1000, kLongMs = 20000;
constexpr int kMarginMs = 5000;

enum class Behaviour { FullQueue, Silent, StopsReadingAtData, ClosesInData };

// Reads one line (up to LF); false when the connection ended.
bool ReadLine(int s, std::string& line)
{
    line.clear();
    char c = 0;
    while (recv(s, &c, 1, 0) == 1) {
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

void Say(int s, const char* text) { send(s, text, std::char_traits<char>::length(text), MSG_NOSIGNAL); }

class Peer {
public:
    explicit Peer(Behaviour behaviour) : behaviour_(behaviour)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        bind(listener_, reinterpret_cast<sockaddr*>(&at), size);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        if (behaviour == Behaviour::FullQueue) {
            // One connection fills a queue of none; nobody accepts, so the next connect waits.
            listen(listener_, 0);
            filler_ = socket(AF_INET, SOCK_STREAM, 0);
            connect(filler_, reinterpret_cast<sockaddr*>(&at), size);
            return;
        }
        listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Peer()
    {
        done_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        for (int s : {listener_, filler_, client_})
            if (s >= 0)
                close(s);
    }
    uint16_t Port() const { return port_; }
    bool SawData() const { return sawData_; }

private:
    void Serve()
    {
        client_ = accept(listener_, nullptr, nullptr);
        if (client_ < 0 || behaviour_ == Behaviour::Silent)
            return;
        Say(client_, "220 peer ready\r\n");
        for (std::string line; ReadLine(client_, line);) {
            if (line.rfind("DATA", 0) == 0) {
                sawData_ = true;
                Say(client_, "354 go on\r\n");
                if (behaviour_ == Behaviour::ClosesInData) {
                    char some[4096];
                    recv(client_, some, sizeof some, 0);
                    close(client_); // unread bytes left: the close resets the connection
                    client_ = -1;
                }
                return; // StopsReadingAtData: keeps the connection, never reads again
            }
            Say(client_, "250 ok\r\n");
        }
    }

    Behaviour behaviour_;
    int listener_ = -1, filler_ = -1, client_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false}, sawData_{false};
};

} // namespace

TEST(SmtpWaits, EachWaitEndsWithinTheTimeout)
{
    // A report large enough that no system buffer holds its mail.
    const std::string file = testing::TempDir() + "smtp_waits_report.zip";
    std::ofstream(file, std::ios::binary) << std::string(24u << 20, 'r');

    const struct {
        Behaviour behaviour;
        const char* name;
        const char* warning; // what the warning says
        bool waits;          // ends by the time-out (else at once)
        bool data;           // the session reached DATA
    } cases[] = {
        {Behaviour::FullQueue, "connection never accepted", "[SMTP] Connection error: \"", true, false},
        {Behaviour::Silent, "never greets", "[SMTP] Socket timeout.", true, false},
        {Behaviour::StopsReadingAtData, "stops reading at DATA", "[SMTP] Socket timeout.", true, true},
        {Behaviour::ClosesInData, "closes in DATA", "[SMTP] Error into \"send\"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedWarnings warnings;
        Peer peer(c.behaviour);
        SmtpRequest r;
        r.from = "sender@example.test";
        r.host = "127.0.0.1";
        r.port = peer.Port();
        r.recipients = "to@example.test";
        r.files = {file};
        r.timeoutMs = c.waits ? kShortMs : kLongMs;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(SendMailSmtpToAll(r));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (c.waits) {
            EXPECT_GE(ms, int(kShortMs) - 50);
            EXPECT_LT(ms, int(kShortMs) + kMarginMs);
        } else {
            EXPECT_LT(ms, int(kLongMs) / 2);
        }
        EXPECT_EQ(peer.SawData(), c.data);
        ASSERT_EQ(warnings.list.size(), 1u);
        EXPECT_EQ(warnings.list[0].first, 5);
        EXPECT_EQ(warnings.list[0].second.rfind(c.warning, 0), 0u) << warnings.list[0].second.substr(0, 300);
    }
    std::remove(file.c_str());
}
