// The connection library's contract, checked the same way through the in-process twin and,
// under Wine, through orvconn.dll called with the register convention.
#include "holm/server/common/runtime/orvClock.h"
#include "middleware_client/orvClientConn.h"
#include "middleware_client/orvClientTexts.h"
#include "outside/orvconn/orvConnTwin.h"
#include "tests/middleware_client/WirePeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace wiretest;
using orv::IConnLibrary;
using Clock = std::chrono::steady_clock;

namespace {

// A library under test: a name for the test output and a factory. The factory returns nullptr when
// the library can't be bound, and SetUp turns that into a failure.
struct LibraryKind {
    const char* name;
    std::function<std::unique_ptr<IConnLibrary>()> make;
};
void PrintTo(const LibraryKind& k, std::ostream* os) { *os << k.name; }

// The in-process twin is always tested; on Windows the DLL bound through TDllConnLibrary is tested
// as well.
std::vector<LibraryKind> Libraries()
{
    std::vector<LibraryKind> kinds{{"twin", [] { return std::make_unique<orv::conn::TInProcessConnLibrary>(); }}};
#ifdef _WIN32
    kinds.push_back({"dll", []() -> std::unique_ptr<IConnLibrary> {
                         auto dll = std::make_unique<orv::TDllConnLibrary>();
                         // A failed Bind returns nullptr instead of an unbound object, so the test
                         // reports "could not bind" rather than calling into nothing.
                         return dll->Bind("orvconn") ? std::move(dll) : nullptr;
                     }});
#endif
    return kinds;
}

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads until n bytes, a lost connection or the deadline; notes every read's result.
struct ReadLog {
    // The bytes collected, in arrival order.
    std::string data;
    // Every ReadConn result, including the 0 from a read that timed out; ReadFault uses this to
    // check the largest single read.
    std::vector<int32_t> results;
    // Set when a read returned -2, meaning the connection was lost.
    bool lost = false;
};

// Each ReadConn asks for min(64, bytes still missing), so the loop never collects more than n. A 0
// result only loops again until the deadline, and -2 stops it at once. For example, with n=10 and
// a peer that sends "abc" and then closes, the log holds "abc" and lost=true.
ReadLog ReadUntil(IConnLibrary& lib, int32_t h, size_t n, int deadlineMs)
{
    ReadLog log;
    auto start = Clock::now();
    while (log.data.size() < n && MsSince(start) < deadlineMs) {
        char buffer[64];
        int32_t r = lib.ReadConn(h, buffer, static_cast<int32_t>(std::min(sizeof buffer, n - log.data.size())));
        log.results.push_back(r);
        if (r == -2) {
            log.lost = true;
            break;
        }
        if (r > 0)
            log.data.append(buffer, static_cast<size_t>(r));
    }
    return log;
}

// Keeps the peer's side open until the client sends a byte or closes, or for at most 5 s.
void WaitForClose(Socket s) { ReceiveBytes(s, 1, 5000); }

class ConnContract : public ::testing::TestWithParam<LibraryKind> {
protected:
    void SetUp() override
    {
        lib = GetParam().make();
        ASSERT_TRUE(lib) << "could not bind " << GetParam().name;
    }
    std::unique_ptr<IConnLibrary> lib;
};

} // namespace

// UseConn reports every failure as handle 0: a port where nothing accepts, a name other than
// localhost, and a port that is not a number.
TEST_P(ConnContract, ConnectsToListeningPortAndReportsClosedPortAsZero)
{
    TestPeer peer([](Socket s) { WaitForClose(s); });
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    EXPECT_NE(h, 0);
    lib->ReleaseConn(h);

    HeldPort closed;
    ASSERT_NE(closed.Port(), 0);
    EXPECT_EQ(lib->UseConn(closed.Address().c_str(), 0), 0);
    EXPECT_EQ(lib->UseConn("no-such-host:1", 0), 0) << "names other than localhost are not looked up in tests";
    EXPECT_EQ(lib->UseConn("127.0.0.1:notaport", 0), 0);
}

TEST_P(ConnContract, ClientConnRaisesTheSystemTextForAClosedPort)
{
    // SetConnLibrary installs a process-wide library for TClientConn; it is reset to nullptr at
    // the end so later tests don't use a destroyed object.
    orv::SetConnLibrary(lib.get());
    HeldPort closed;
    const std::string address = closed.Address();
    try {
        orv::TClientConn conn(address, 0);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const orv::Exception& e) {
        // The message is compared character for character, including the address appended at its
        // end.
        EXPECT_EQ(e.Message(), std::string("Não foi possível contectar a ") + address);
    }
    orv::SetConnLibrary(nullptr);
}

TEST_P(ConnContract, ReadWaitsForItsTimeOutThenGivesZero)
{
    TestPeer peer([](Socket s) { WaitForClose(s); });
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    ASSERT_NE(h, 0);
    // The time-out is set per handle, in milliseconds. The lower bound of 180 below allows 20 ms
    // of timer slack.
    lib->SetConnTimeout(h, 200);
    char byte;
    auto start = Clock::now();
    EXPECT_EQ(lib->ReadConn(h, &byte, 1), 0);
    EXPECT_GE(MsSince(start), 180);
    EXPECT_LT(MsSince(start), 30000) << "no read waits without end"; // far above any load's delay
    // A write of 0 bytes with a null buffer acts as a probe: 0 while the peer is present, -2 once
    // it has gone.
    EXPECT_EQ(lib->WriteConn(h, nullptr, 0), 0) << "a live peer passes the 0-byte probe";
    lib->ReleaseConn(h);
}

TEST_P(ConnContract, PeerCloseIsMinusTwoForReadsAndTheProbe)
{
    TestPeer peer([](Socket s) { SendBytes(s, "abc"); });
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    ASSERT_NE(h, 0);
    lib->SetConnTimeout(h, 2000);
    ReadLog log = ReadUntil(*lib, h, 10, 5000);
    EXPECT_EQ(log.data, "abc");
    EXPECT_TRUE(log.lost);
    EXPECT_EQ(lib->WriteConn(h, nullptr, 0), -2);
    // After the loss, even a read with a null buffer gives -2 at once, before any buffer would be
    // touched.
    EXPECT_EQ(lib->ReadConn(h, nullptr, 1), -2);
    lib->ReleaseConn(h);
}

TEST_P(ConnContract, ProbeNoticesAPeerThatClosedWithoutSending)
{
    TestPeer peer([](Socket) {});
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    ASSERT_NE(h, 0);
    int32_t probe = 0;
    // The probe may still see a live peer until the close reaches this side, so it is retried up
    // to 100 times at 10 ms intervals.
    for (int i = 0; i < 100 && probe == 0; ++i) {
        probe = lib->WriteConn(h, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(probe, -2);
    lib->ReleaseConn(h);
}

TEST_P(ConnContract, ReconnectKeepsTheHandleAcrossAServerRestart)
{
    // While the server is down another program may take its port: the run then tells nothing and
    // starts over on a new port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A fresh peer takes any free port; its port is remembered so the restarted peer can bind
        // the same one.
        auto first = std::make_unique<TestPeer>([](Socket s) { SendBytes(s, "one"); });
        const uint16_t port = first->Port();
        int32_t h = lib->UseConn(first->Address().c_str(), 0);
        ASSERT_NE(h, 0);
        lib->SetConnTimeout(h, 2000);
        EXPECT_EQ(ReadUntil(*lib, h, 3, 3000).data, "one");
        // Destroying the first peer closes the connection, which the next read reports as lost.
        first.reset();
        EXPECT_TRUE(ReadUntil(*lib, h, 1, 3000).lost);

        // The server comes back a moment after the reconnect has begun; the reconnect's window is
        // far longer than any delay a loaded machine puts in between.
        std::unique_ptr<TestPeer> second;
        std::thread restart([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            second = std::make_unique<TestPeer>([](Socket s) { SendBytes(s, "two"); }, port);
        });
        // ConnReconnect keeps the same handle h and retries for up to 20000 ms, long enough to
        // outlast the restart thread's 200 ms delay.
        lib->ConnReconnect(h, 20000);
        restart.join();
        // A different port means the old one was taken while the server was down. Reading would
        // then test nothing, so the handle is released and the attempt starts over.
        if (second->Port() != port) {
            lib->ReleaseConn(h);
            continue;
        }
        EXPECT_EQ(ReadUntil(*lib, h, 3, 3000).data, "two");
        lib->ReleaseConn(h);
        return;
    }
    FAIL() << "the restarted server never got its port back";
}

TEST_P(ConnContract, HandlesServeSeveralThreadsAtOnce)
{
    // The echo peer returns every 4 bytes it receives and ends on a short receive or a failed
    // send.
    TestPeer echo([](Socket s) {
        for (;;) {
            std::string got = ReceiveBytes(s, 4, 5000);
            if (got.size() != 4 || !SendBytes(s, got))
                return;
        }
    });
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread holds its own handle on one shared library object, which exercises the
        // library's internal locking.
        threads.emplace_back([&, t] {
            int32_t h = lib->UseConn(echo.Address().c_str(), 0);
            lib->SetConnTimeout(h, 3000);
            bool ok = h != 0;
            for (int i = 0; ok && i < 50; ++i) {
                // The messages are always four digits: for example t=2 and i=7 give 1207, and the
                // largest, t=3 and i=49, gives 1349.
                std::string message = std::to_string(1000 + t * 100 + i % 100).substr(0, 4);
                ok = lib->WriteConn(h, message.data(), 4) == 4 && ReadUntil(*lib, h, 4, 3000).data == message;
            }
            lib->ReleaseConn(h);
            // A thread counts as good only if it connected and all 50 echoes came back intact.
            good += ok ? 1 : 0;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good, 4);
}

// Faults injected through the environment change what the reads see, never what arrives.
struct ReadFault {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string sent;     // what the peer sends before closing
    std::string expected; // what the reads collect
    bool lost;            // the reads end in -2
    int32_t largestRead;  // no read returns more
    int32_t timeoutMs;    // the connection's time-out
    int64_t minElapsedMs; // the reads take at least this long
};

void PrintTo(const ReadFault& f, std::ostream* os) { *os << f.name; }

// Every library is crossed with every fault, giving names such as twin_OneByteReads.
class ConnReadFaults : public ::testing::TestWithParam<std::tuple<LibraryKind, ReadFault>> {};

TEST_P(ConnReadFaults, ReadsFollowThePlan)
{
    auto lib = std::get<0>(GetParam()).make();
    ASSERT_TRUE(lib);
    const ReadFault& f = std::get<1>(GetParam());
    // The fault variables are set before UseConn, so the connection opened below is the one they
    // affect.
    ScopedEnv env(f.env);
    std::string sent = f.sent;
    TestPeer peer([sent](Socket s) {
        SendBytes(s, sent);
        // The peer keeps the connection open after sending, so a -2 can only come from an injected
        // drop, never from the peer closing.
        ReceiveBytes(s, 1, 3000); // hold the connection open until the client lets go
    });
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    ASSERT_NE(h, 0);
    lib->SetConnTimeout(h, f.timeoutMs);
    auto start = Clock::now();
    // When a loss is expected, one more byte than the data is requested so the loop goes on to see
    // the -2. DropAfterSixBytes, for example, asks for 7 and gets "ORV1RE" followed by -2.
    ReadLog log = ReadUntil(*lib, h, f.expected.size() + (f.lost ? 1 : 0), 5000);
    EXPECT_EQ(log.data, f.expected);
    EXPECT_EQ(log.lost, f.lost);
    EXPECT_GE(MsSince(start), f.minElapsedMs);
    for (int32_t r : log.results)
        EXPECT_LE(r, f.largestRead);
    lib->ReleaseConn(h);
}

// In StallPastTheTimeOut, the stream pauses for 400 ms after 4 bytes while each read times out
// after 100 ms. Several reads therefore return 0, yet all ten bytes still arrive, and the run
// takes at least 380 ms. A largestRead of 64 equals ReadUntil's buffer size, so it sets no limit.
const ReadFault readFaults[] = {
    {"OneByteReads", {{"ORVCONN_READ_MAX", "1"}}, "ORV1RECVOK", "ORV1RECVOK", false, 1, 2000, 0},
    {"SignatureSplit", {{"ORVCONN_SPLIT_AT", "2"}}, "ORV1", "ORV1", false, 2, 2000, 0},
    {"DropAfterSixBytes", {{"ORVCONN_DROP_AFTER", "6"}}, "ORV1RECVOK", "ORV1RE", true, 64, 2000, 0},
    {"StallPastTheTimeOut",
     {{"ORVCONN_STALL_AFTER", "4"}, {"ORVCONN_STALL_MS", "400"}},
     "ORV1RECVOK",
     "ORV1RECVOK",
     false,
     64,
     100,
     380},
};

INSTANTIATE_TEST_SUITE_P(Wire, ConnReadFaults,
                         ::testing::Combine(::testing::ValuesIn(Libraries()), ::testing::ValuesIn(readFaults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_P(ConnContract, WriteFaultsGivePartialWritesThenALostConnection)
{
    // Each write sends at most 3 bytes, and the connection drops once 5 bytes in total have been
    // written. The first write therefore sends "ORV", the second only "1R", which reaches the 5,
    // and the third gets -2.
    ScopedEnv env(EnvList{{"ORVCONN_WRITE_MAX", "3"}, {"ORVCONN_DROP_AFTER_WRITE", "5"}});
    std::string received;
    std::mutex lock;
    // The peer runs on its own thread, so received is guarded by lock. The loop below polls until
    // the peer has stored what it got.
    TestPeer peer([&](Socket s) {
        std::string got = ReceiveBytes(s, 100, 2000);
        std::lock_guard<std::mutex> guard(lock);
        received = got;
    });
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(lib->WriteConn(h, "ORV1RECVOK", 10), 3);
    EXPECT_EQ(lib->WriteConn(h, "1RECVOK", 7), 2);
    EXPECT_EQ(lib->WriteConn(h, "ECVOK", 5), -2);
    EXPECT_EQ(lib->ReadConn(h, nullptr, 1), -2);
    lib->ReleaseConn(h);
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> guard(lock);
        if (!received.empty())
            break;
    }
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(received, "ORV1R");
}

TEST_P(ConnContract, FailingConnectsFailThatManyTimes)
{
    TestPeer peer([](Socket s) { WaitForClose(s); });
    ScopedEnv env(EnvList{{"ORVCONN_FAIL_CONNECTS", "2"}});
    // ORVCONN_FAIL_CONNECTS=2 makes exactly the first two connects fail, even though the peer is
    // listening; the third succeeds.
    EXPECT_EQ(lib->UseConn(peer.Address().c_str(), 0), 0);
    EXPECT_EQ(lib->UseConn(peer.Address().c_str(), 0), 0);
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    EXPECT_NE(h, 0);
    lib->ReleaseConn(h);
}

TEST_P(ConnContract, DefaultPortComesFromTheFlag)
{
    TestPeer service([](Socket s) { WaitForClose(s); });
    TestPeer locator([](Socket s) { WaitForClose(s); });
    ScopedEnv env(EnvList{{"ORVCONN_SERVICE_PORT", std::to_string(service.Port())},
                          {"ORVCONN_LOCATOR_PORT", std::to_string(locator.Port())}});
    // An address without a port takes its port from the second argument: 0 selects the service
    // port and 1 the locator port, both set here through the environment.
    int32_t a = lib->UseConn("localhost", 0);
    int32_t b = lib->UseConn("127.0.0.1", 1);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    lib->ReleaseConn(a);
    lib->ReleaseConn(b);
    // Accepts happen on the peers' threads, so the counts are polled for up to about 1 s before
    // being checked.
    for (int i = 0; i < 100 && (service.Accepted() < 1 || locator.Accepted() < 1); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(service.Accepted(), 1);
    EXPECT_EQ(locator.Accepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(Wire, ConnContract, ::testing::ValuesIn(Libraries()),
                         [](const auto& info) { return std::string(info.param.name); });

// Idle service connections: kept only after a conversation that ended in the acknowledgement.
class ConnPool : public ::testing::TestWithParam<LibraryKind> {
protected:
    // Same setup as ConnContract: a library that fails to bind fails the test.
    void SetUp() override
    {
        lib = GetParam().make();
        ASSERT_TRUE(lib) << "could not bind " << GetParam().name;
    }
    // One exchange: "ORV1" out, four bytes back, then the given last calls.
    int32_t Converse(const TestPeer& peer, const std::vector<std::string>& lastWrites, bool readLast = false)
    {
        // The handle is returned without being released, so the caller's ReleaseConn decides
        // whether the connection is kept.
        int32_t h = lib->UseConn(peer.Address().c_str(), 0);
        lib->SetConnTimeout(h, 3000);
        lib->WriteConn(h, "ORV1", 4);
        EXPECT_EQ(ReadUntil(*lib, h, 4, 3000).data.size(), 4u);
        for (const std::string& bytes : lastWrites)
            lib->WriteConn(h, bytes.data(), static_cast<int32_t>(bytes.size()));
        if (readLast) {
            char byte;
            // The final read uses a 50 ms time-out; it exists only so that a read is the last
            // operation before release, and it need not return data.
            lib->SetConnTimeout(h, 50);
            lib->ReadConn(h, &byte, 1);
        }
        return h;
    }
    std::unique_ptr<IConnLibrary> lib;
};

// Answers every "ORV1" on its connection with "R" and the number of the exchange (3 digits).
std::function<void(Socket)> Answering(std::atomic<int>& closed)
{
    // The exchange number counts the exchanges on one connection, so the first answer on a new
    // connection is R101 and the second R102. Any bytes left over from earlier writes are skipped
    // by sliding a 4-byte window one byte at a time until it reads ORV1. closed is incremented
    // when the connection ends, on a short receive or a failed send.
    return [&closed](Socket s) {
        for (int exchange = 1;; ++exchange) {
            std::string got = ReceiveBytes(s, 4, 5000);
            while (got.size() == 4 && got != "ORV1") // what came after the last answer
                got = got.substr(1) + ReceiveBytes(s, 1, 5000);
            if (got.size() < 4 || !SendBytes(s, "R" + std::to_string(100 + exchange)))
                break;
        }
        ++closed;
    };
}

TEST_P(ConnPool, TheAcknowledgementLeavesTheConnectionForTheNextUseOfItsAddress)
{
    std::atomic<int> closed{0};
    TestPeer peer(Answering(closed));
    // Releasing right after "RECVOK" was written keeps the connection idle for the next UseConn of
    // the same address.
    lib->ReleaseConn(Converse(peer, {"RECVOK"}));
    int32_t h = lib->UseConn(peer.Address().c_str(), 0);
    lib->SetConnTimeout(h, 3000);
    // R102 and one accept together show that the kept connection was reused rather than a new one
    // opened.
    EXPECT_EQ(lib->WriteConn(h, nullptr, 0), 0) << "the kept connection passes the probe";
    lib->WriteConn(h, "ORV1", 4);
    EXPECT_EQ(ReadUntil(*lib, h, 4, 3000).data, "R102") << "the second exchange on the same connection";
    EXPECT_EQ(peer.Accepted(), 1);
    EXPECT_EQ(closed, 0);
    lib->ReleaseConn(h); // a read came last: closed
}

TEST_P(ConnPool, AnyOtherEndClosesTheConnection)
{
    // Each case ends the conversation in some way other than a single "RECVOK" write; every one of
    // them must close the connection on release.
    const struct {
        const char* what;
        std::vector<std::string> lastWrites;
        bool readLast;
    } cases[] = {
        {"a read came last", {"RECVOK"}, true},
        {"other bytes came last", {"RECVOK", "ORV1"}, false},
        {"the acknowledgement in two writes", {"REC", "VOK"}, false},
        {"nothing after the answer", {}, false},
    };
    for (const auto& c : cases) {
        std::atomic<int> closed{0};
        TestPeer peer(Answering(closed));
        lib->ReleaseConn(Converse(peer, c.lastWrites, c.readLast));
        // The close is seen on the peer's thread, so it is polled for up to about 3 s.
        for (int i = 0; i < 300 && closed == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(closed, 1) << c.what;
        // Because the first connection was not kept, this conversation needs a second accept.
        lib->ReleaseConn(Converse(peer, {}));
        EXPECT_EQ(peer.Accepted(), 2) << c.what;
    }
}

TEST_P(ConnPool, AKeptConnectionTheServerClosedFailsTheProbe)
{
    std::atomic<int> closed{0};
    // After the acknowledgement the server closes, so the pool holds a connection that is already
    // dead by the time it is handed out.
    auto peer = std::make_unique<TestPeer>([&closed](Socket s) {
        ReceiveBytes(s, 4, 5000);
        SendBytes(s, "R101");
        ReceiveBytes(s, 6, 5000);
        ++closed; // and the connection closes
    });
    const std::string address = peer->Address();
    lib->ReleaseConn(Converse(*peer, {"RECVOK"}));
    for (int i = 0; i < 300 && closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int32_t h = lib->UseConn(address.c_str(), 0);
    ASSERT_NE(h, 0);
    int32_t probe = 0;
    // The handle is still given out, so it falls to the probe to report -2, after which the caller
    // reconnects.
    for (int i = 0; i < 100 && probe == 0; ++i) {
        probe = lib->WriteConn(h, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(probe, -2) << "the caller reconnects";
    lib->ReleaseConn(h);
}

INSTANTIATE_TEST_SUITE_P(
    Wire, ConnPool,
    ::testing::Values(LibraryKind{"twin", [] { return std::make_unique<orv::conn::TInProcessConnLibrary>(4); }}
#ifdef _WIN32
                      ,
                      Libraries()[1]
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientConn, FaultsOrAPoolSizeOfZeroKeepNothing)
{
    // Two runs with the same expectation of nothing kept: pool size 4 with a fault variable set,
    // and pool size 0 without faults. In both, each exchange answers R101 on a new connection, and
    // the peer ends with 2 accepts.
    for (const bool faults : {true, false}) {
        orv::conn::TInProcessConnLibrary lib(faults ? 4 : 0);
        std::atomic<int> closed{0};
        TestPeer peer(Answering(closed));
        ScopedEnv env(faults ? EnvList{{"ORVCONN_READ_MAX", "64"}} : EnvList{});
        for (int i = 0; i < 2; ++i) {
            int32_t h = lib.UseConn(peer.Address().c_str(), 0);
            lib.SetConnTimeout(h, 3000);
            lib.WriteConn(h, "ORV1", 4);
            EXPECT_EQ(ReadUntil(lib, h, 4, 3000).data, "R101");
            lib.WriteConn(h, "RECVOK", 6);
            lib.ReleaseConn(h);
        }
        EXPECT_EQ(peer.Accepted(), 2) << (faults ? "with faults" : "pool size 0");
    }
}

TEST(ClientConn, ShrinkingThePoolClosesWhatItHolds)
{
    orv::conn::TInProcessConnLibrary lib(4);
    std::atomic<int> closed{0};
    TestPeer peer(Answering(closed));
    int32_t h = lib.UseConn(peer.Address().c_str(), 0);
    lib.SetConnTimeout(h, 3000);
    lib.WriteConn(h, "ORV1", 4);
    ReadUntil(lib, h, 4, 3000);
    lib.WriteConn(h, "RECVOK", 6);
    lib.ReleaseConn(h);
    EXPECT_EQ(closed, 0);
    // Cutting the pool size to 0 must close the connection the pool already holds, not only stop
    // it from keeping new ones.
    lib.SetPoolSize(0);
    for (int i = 0; i < 300 && closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(closed, 1);
}

TEST(ClientConn, AKeptConnectionIsHandedOutOnlyWithinTheIdleLimit)
{
    // The FakeClock, installed through ClockScope, decides the idle age of kept connections, so
    // the test never waits for real time.
    orv::FakeClock clock;
    orv::ClockScope scope(clock);
    std::atomic<int> closed{0};
    TestPeer peer(Answering(closed));
    orv::conn::TInProcessConnLibrary lib(4); // gone before the peer, with the connection it keeps
    // The answer's number counts the exchanges of its connection: 1 on a new one.
    auto exchange = [&] {
        int32_t h = lib.UseConn(peer.Address().c_str(), 0);
        lib.SetConnTimeout(h, 3000);
        lib.WriteConn(h, "ORV1", 4);
        const std::string answer = ReadUntil(lib, h, 4, 3000).data;
        lib.WriteConn(h, "RECVOK", 6);
        lib.ReleaseConn(h);
        return answer;
    };
    EXPECT_EQ(exchange(), "R101");
    // The connection was released at time 0, so it is handed out at IdleLimitMs-1; it is released
    // again at that moment.
    clock.Advance(orv::conn::ConnTable::IdleLimitMs - 1);
    EXPECT_EQ(exchange(), "R102") << "kept just under the limit";
    // Now the idle age is exactly IdleLimitMs, which counts as too old: an age equal to the limit
    // is not reused.
    clock.Advance(orv::conn::ConnTable::IdleLimitMs);
    EXPECT_EQ(exchange(), "R101") << "too old to trust: a new connection";
    for (int i = 0; i < 300 && closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(closed, 1) << "the old one is closed";
    EXPECT_EQ(peer.Accepted(), 2);
}

TEST(TimedSocket, ASendThatTimedOutStopsAllLaterSends)
{
    namespace net = orv::net;
    // The raw timed-socket layer is tested directly: the server end is never read and both buffers
    // are set to 4096 bytes, so sends block quickly.
    Socket listener = net::ListenLoopback(0);
    Socket client = net::ConnectTcp(net::LoopbackAddress, net::LocalPort(listener), 3000);
    ASSERT_NE(client, net::InvalidSocket);
    Socket server = accept(listener, nullptr, nullptr); // never read: the client's sends fill up
    int small = 4096;
    setsockopt(client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    setsockopt(server, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    net::TimedState state;
    const std::string chunk(65536, 'x');
    int r = 0;
    auto start = Clock::now();
    // start is reset on each pass, so the elapsed time covers only the send that timed out. The
    // loop stops after 2000 chunks of 64 KiB at most.
    for (int i = 0; i < 2000 && r != net::TimedOut; ++i) {
        start = Clock::now();
        r = net::SendWithin(client, chunk.data(), static_cast<int>(chunk.size()), 200, state);
        // -1 would be a hard send error; before the peer leaves, only progress or a time-out is
        // expected.
        ASSERT_NE(r, -1);
    }
    ASSERT_EQ(r, net::TimedOut);
    // The send asked for 200 ms, yet it must wait at least SendFloorMs, less 50 ms of timer slack.
    EXPECT_GE(MsSince(start), net::SendFloorMs - 50) << "never less than the floor";
    // The peer leaves without reading, which resets the connection: a send tried now would fail at
    // once. Refused without touching the socket, it gives the time-out again.
    net::CloseSocket(server);
    // Waits up to about 5 s for the reset to show before checking that the peer is gone.
    for (int i = 0; i < 500 && net::PeerPresent(client); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(net::PeerPresent(client));
    // state remembers the earlier time-out, so this send returns TimedOut without trying the
    // socket, even though a real send would now fail at once.
    EXPECT_EQ(net::SendWithin(client, "a", 1, 5000, state), net::TimedOut) << "part of a send may be in the stream";
    for (Socket s : {client, listener})
        net::CloseSocket(s);
}

TEST(ClientConn, OperationsOnAReleasedOrUnknownHandleReportALostConnection)
{
    orv::conn::TInProcessConnLibrary lib;
    char byte;
    // A handle that was never handed out behaves like a lost connection, -2, for both reads and
    // writes.
    EXPECT_EQ(lib.ReadConn(42, &byte, 1), -2);
    EXPECT_EQ(lib.WriteConn(42, &byte, 1), -2);
    lib.ReleaseConn(42); // harmless
}

#ifndef _WIN32
// Outside Windows, a connect to any address that is not loopback must abort the process with a
// message naming ORV_TEST_LOOPBACK_ONLY.
TEST(ClientConnDeath, LoopbackGuardRefusesOtherDestinations)
{
    orv::conn::TInProcessConnLibrary lib;
    EXPECT_DEATH(lib.UseConn("10.1.2.3:6016", 0), "ORV_TEST_LOOPBACK_ONLY");
}
#endif
