// One SMTP delivery of a report with a 100 KB archive to a loopback peer that answers every
// command at once: what the session itself costs (connect, dialogue, a 100 KB message), with no
// waiting for quiet on the line. Run under Wine (cmake/wine-run.sh).
#include "crash_report/base/SBase64.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/transports/SmtpDelivery.h"
#include "crash_report/transports/TransportServices.h"
#include "tests/crash_report/transports/LoopbackSocket_win.h"

#include <benchmark/benchmark.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

// A peer that answers each command line as soon as it is whole, and the message at its end.
class ImmediatePeer {
public:
    // Members initialise in declaration order, not in the order of this list, so port_ is already
    // zero when LoopbackSocket receives it. The serving thread is started in the body, after
    // listener_ and port_ both hold their values, because Serve uses listener_ at once.
    ImmediatePeer() : listener_(LoopbackSocket(port_))
    {
        thread_ = std::thread([this] { Serve(); });
    }
    // Closing the listener makes an accept blocked in Serve return INVALID_SOCKET, which ends the
    // loop. stop_ covers the case where Serve is between sessions. Without both steps, join would
    // wait for a connection that never comes.
    ~ImmediatePeer()
    {
        stop_ = true;
        closesocket(listener_);
        thread_.join();
    }
    uint16_t Port() const { return port_; }
    int Messages() const { return messages_; }

private:
    // Connections are served one after another on this single thread, so a second client waits
    // until the current session's recv sees the close.
    void Serve()
    {
        while (!stop_) {
            const SOCKET s = accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            const BOOL on = TRUE;
            // TCP_NODELAY sends each short reply at once instead of holding it back to batch with
            // later bytes. That waiting would otherwise be timed as part of the session.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            Session(s);
            closesocket(s);
        }
    }
    static void Say(SOCKET s, const char* text) { send(s, text, int(strlen(text)), 0); }
    // Bytes build up in pending because one recv may end mid-line or carry several commands. The
    // inner loop uses up every complete unit before reading again. For example, "EHLO x\r\nMAIL
    // FROM:<a>\r\n" arriving together gets two replies from a single recv.
    void Session(SOCKET s)
    {
        Say(s, "220 ready\r\n");
        std::string pending;
        bool inData = false;
        char buffer[65536];
        for (;;) {
            const int n = recv(s, buffer, sizeof buffer, 0);
            // Zero means the client closed, and a negative value means an error; either way the
            // session ends.
            if (n <= 0)
                return;
            pending.append(buffer, size_t(n));
            for (;;) {
                if (inData) {
                    const size_t end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos)
                        break;
                    // 5 is the length of "\r\n.\r\n", so both the message and its terminator are
                    // dropped, and any command that follows stays in pending.
                    pending.erase(0, end + 5);
                    inData = false;
                    ++messages_;
                    Say(s, "250 queued\r\n");
                    continue;
                }
                const size_t end = pending.find("\r\n");
                if (end == std::string::npos)
                    break;
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                // rfind with position 0 is a prefix test, so "EHLO anyhost" matches. Every command
                // other than EHLO and DATA, QUIT included, gets the same "250 ok".
                if (line.rfind("EHLO", 0) == 0)
                    Say(s, "250-peer\r\n250 AUTH LOGIN\r\n");
                else if (line == "DATA") {
                    inData = true;
                    Say(s, "354 go ahead\r\n");
                } else
                    Say(s, "250 ok\r\n");
            }
        }
    }

    uint16_t port_ = 0; // before the listener, which sets it
    SOCKET listener_ = INVALID_SOCKET;
    std::thread thread_;
    // Both counters are atomic because stop_ is written by the destructor and messages_ by the
    // serving thread, while the other thread reads each of them.
    std::atomic<bool> stop_{false};
    std::atomic<int> messages_{0};
};

void BM_SmtpSend100KB(benchmark::State& state)
{
    ImmediatePeer peer;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string archive = std::string(folder) + "bench_smtp_BugReport.zip";
    // The fixed seed makes the 100 KB of random bytes the same on every run; each rng() result is
    // cut to one char.
    std::mt19937 rng(5);
    std::string bytes(100 * 1024, '\0');
    for (char& c : bytes)
        c = char(rng());
    std::ofstream(archive, std::ios::binary) << bytes;

    // The base64 and singleLine hooks are set on the shared services object that Transport()
    // returns, and they stay set after the benchmark ends.
    scryer::TransportServices& t = scryer::Transport();
    t.base64 = scryer::Base64Encode;
    t.singleLine = scryer::SingleLine;
    scryer::SmtpRequest request;
    request.from = "crash@bench.test";
    request.host = "127.0.0.1";
    request.port = peer.Port();
    request.recipients = "dev@bench.test";
    request.subject = "Crash report";
    request.body = "The report of a crash.";
    request.files = {archive};
    for (auto _ : state)
        if (!scryer::SendMailSmtpToAll(request))
            state.SkipWithError("the send failed");
    // Comparing this count with the iteration count shows whether every timed send reached the
    // peer's end-of-data reply.
    state.counters["messages"] = peer.Messages();
    std::remove(archive.c_str());
}
// Real time is used because the work is split between this thread and the peer's thread, and the
// main thread's CPU time alone would leave out both the peer and the socket waits.
BENCHMARK(BM_SmtpSend100KB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
