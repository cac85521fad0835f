// The stand-in server's network side, in-process: requests decoded and echoed, scripted replies
// and faults, keep-alives while a method runs long, an abandoned package, the locator's answers,
// the request log, and peers that send garbage or nothing, or come beyond the connection limit.
// Clients go through the connection library's in-process twin.
#include "holm/server/common/runtime/orvClock.h"
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientConn.h"
#include "middleware_client/orvlocatorclient.h"
#include "outside/appserver/orvPackServer.h"
#include "outside/appserver/orvScriptHandler.h"
#include "outside/locator/LocatorResponder.h"
#include "outside/orvconn/orvConnTwin.h"
#include "tests/holm/server/common/pack/PackTestUtil.h"
#include "tests/middleware_client/WirePeer.h"
#include "tests/outside/RawPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

using namespace orvtest;

namespace {

const char kFlags[] = "RALVENTO.TESTE.FLAGS";

NamedRecordset::Catalog ServerCatalog()
{
    NamedRecordset::Catalog c = Catalog();
    c[kFlags] = {{"NOME", 'A', 10}, {"VALOR", 'N', 9}, {"ATIVO", 'B'}};
    return c;
}

std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PackServerTest : public ::testing::Test {
protected:
    void Start(const std::string& script, int keepAliveMs = 10000)
    {
        orv::PackServerOptions options;
        options.keepAliveMs = keepAliveMs;
        Start(script, options);
    }
    void Start(const std::string& script, orv::PackServerOptions options)
    {
        Start(std::make_unique<orv::ScriptHandler>(script), std::move(options));
    }
    void Start(std::unique_ptr<orv::IPackHandler> scripted, orv::PackServerOptions options)
    {
        handler = std::move(scripted);
        options.logFile = logFile;
        options.notice = [this](const std::string& text) {
            std::lock_guard<std::mutex> guard(noticeLock);
            notices.push_back(text);
        };
        server = std::make_unique<orv::PackServer>(*handler, options);
    }
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> guard(noticeLock);
        return notices;
    }
    void SetUp() override
    {
        // Tests run as parallel processes, also from other build trees sharing the temporary
        // folder: each has a log of its own.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        logFile = ::testing::TempDir() + name + "." + std::to_string(std::random_device{}()) + ".log";
        std::remove(logFile.c_str());
        orv::SetConnLibrary(&twin);
        orv::SetLocalNames({"LOCALHOST", "127.0.0.1"}); // no look-up of this machine's name
    }
    void TearDown() override
    {
        server.reset();
        EXPECT_EQ(twin.OpenCount(), 0u);
        orv::SetConnLibrary(nullptr);
        std::remove(logFile.c_str());
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(server->ServicePort()); }
    // One request with the given rows; the reply's rows by name.
    std::string Run(const std::vector<std::string>& rows, std::vector<std::string>& back, ClientRun& run,
                    uint8_t compression = 0)
    {
        orv::TClientConn conn(Address(), 0);
        orv::TorvPackage package(conn);
        NamedRecordset params(Catalog()), result(Catalog());
        params.SetInterfaceName(kRows);
        for (size_t i = 0; i < rows.size(); ++i)
            AddRow(params, rows[i], static_cast<int32_t>(i));
        TorvRequestHeader header = Header(kRows);
        header.compression = compression;
        std::string error = RunClient(package, header, &params, &result, run);
        back = Names(result);
        return error;
    }

    orv::conn::TInProcessConnLibrary twin;
    std::unique_ptr<orv::IPackHandler> handler;
    std::unique_ptr<orv::PackServer> server;
    std::string logFile;
    std::mutex noticeLock;
    std::vector<std::string> notices;
};

TEST_F(PackServerTest, EchoesTheRequestsRowsPlainAndCompressed)
{
    Start("echo");
    for (uint8_t compression : {0, 1}) {
        std::vector<std::string> back;
        ClientRun run;
        EXPECT_EQ(Run({"um", "dois"}, back, run, compression), "(no error)");
        EXPECT_EQ(back, (std::vector<std::string>{"um", "dois"}));
        EXPECT_EQ(run.header.replyKind, 1);
        EXPECT_EQ(run.header.id, 0x01020304) << "the reply keeps the request's header";
    }
}

TEST_F(PackServerTest, ScriptedRepliesInOrderTheLastRepeating)
{
    Start("error Falhou\r\n# comment\n\ndone\n");
    for (auto [kind, text] : {std::pair<int, std::string>{2, "Falhou"}, {3, ""}, {3, ""}}) {
        std::vector<std::string> back;
        ClientRun run;
        EXPECT_EQ(Run({"x"}, back, run), "(no error)");
        EXPECT_EQ(run.header.replyKind, kind);
        EXPECT_EQ(run.error, text);
        EXPECT_TRUE(back.empty());
    }
}

// A fake clock that lets a method's delay pass in steps, each one only after another thread
// (the keep-alive timer) has read the clock's new time: the timer sees every step however
// slowly the machine runs it. The client's reads (on the test's thread) do not count.
class SteppedClock : public orv::FakeClock {
public:
    static constexpr int64_t Step = 25;

    int64_t MonotonicMs() override
    {
        const int64_t now = FakeClock::MonotonicMs();
        const auto self = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(lock_);
        if (self != sleeper_ && self != client_ && now > seen_) {
            seen_ = now;
            looked_.notify_all();
        }
        return now;
    }
    void Sleep(int64_t ms) override
    {
        if (std::this_thread::get_id() != Sleeper())
            return FakeClock::Sleep(ms);
        for (int64_t left = ms; left > 0; left -= Step) {
            Advance(std::min(left, Step));
            const int64_t step = FakeClock::MonotonicMs();
            std::unique_lock<std::mutex> guard(lock_);
            // Bounded only so that a timer that never looks fails the test instead of hanging it.
            looked_.wait_for(guard, std::chrono::seconds(30), [&] { return seen_ >= step; });
        }
    }
    // Steps the sleeps of the calling thread until Release.
    void SteerThisThread() { SetSleeper(std::this_thread::get_id()); }
    void Release() { SetSleeper({}); }

private:
    std::thread::id Sleeper()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return sleeper_;
    }
    void SetSleeper(std::thread::id id)
    {
        std::lock_guard<std::mutex> guard(lock_);
        sleeper_ = id;
    }

    std::mutex lock_;
    std::condition_variable looked_;
    const std::thread::id client_ = std::this_thread::get_id();
    std::thread::id sleeper_;
    int64_t seen_ = 0; // the latest time another thread read
};

// The script, with the clock steering the method's sleeps while it runs.
class SteppedScript : public orv::ScriptHandler {
public:
    SteppedScript(std::string_view script, SteppedClock& clock) : ScriptHandler(script), clock_(clock) {}
    orv::PackReply Handle(orv::PackRequest& request) override
    {
        clock_.SteerThisThread();
        orv::PackReply reply = ScriptHandler::Handle(request);
        clock_.Release();
        return reply;
    }

private:
    SteppedClock& clock_;
};

TEST_F(PackServerTest, LongMethodGetsKeepAlivesAndScriptedSignaturesCome)
{
    // 350 ms of method against a 100 ms interval: the acknowledgement at the first step, then a
    // keep-alive at 125, 225 and 325 ms of the method's time.
    SteppedClock clock;
    orv::ClockScope scope(clock);
    orv::PackServerOptions options;
    options.keepAliveMs = 100;
    Start(std::make_unique<SteppedScript>("delay 350; orvf 2; done", clock), options);
    std::vector<std::string> back;
    ClientRun run;
    EXPECT_EQ(Run({"x"}, back, run), "(no error)");
    EXPECT_GE(run.keepAlives, 3 + 2) << "three while the method ran, then the two scripted";
    EXPECT_EQ(run.header.replyKind, 3);
    const std::string log = ReadAll(logFile);
    EXPECT_NE(log.find("\"keepalives\":" + std::to_string(run.keepAlives - 2) + "}"), std::string::npos) << log;
    // Closed while the clock is installed: the connection's thread saw the client go.
    server.reset();
}

TEST_F(PackServerTest, AQuickMethodsAcknowledgementComesInOnePieceWithItsReply)
{
    // The method's delay and the acknowledgement's timer run on a fake clock: the method's 10 ms
    // stay below the timer's 20 ms however slow the machine is.
    orv::FakeClock clock;
    orv::ClockScope scope(clock);
    Start("delay 10; done");
    {
        orv::TClientConn conn(Address(), 0);
        orv::TorvPackage package(conn);
        NamedRecordset params(Catalog());
        params.SetInterfaceName(kRows);
        AddRow(params, "x", 0);
        WriteRequest(package, Header(kRows), &params);
        package.WriteInt(orv::pack_dt_eof);
        package.Flush();
        // Acknowledged at once, the reply would come 10 ms after it, in a read of its own.
        conn.SetTimeout(3000);
        char bytes[4096];
        const int32_t n = conn.Read(bytes, sizeof bytes);
        ASSERT_GE(n, 10);
        EXPECT_EQ(std::string(bytes, 10), "RECVOKORV1");
    }
    // Closed while the fake clock is installed: the connection's thread saw the client go.
    server.reset();
}

struct FaultCase {
    const char* script;
    std::string error;
};

class PackServerFaults : public PackServerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PackServerFaults, ReachTheClientAsTheProtocolSaysAndTheServerGoesOn)
{
    Start(std::string(GetParam().script) + "\necho");
    std::vector<std::string> back;
    ClientRun run;
    EXPECT_EQ(Run({"x"}, back, run), GetParam().error);
    EXPECT_EQ(Run({"y"}, back, run), "(no error)") << "the next request is served";
    EXPECT_EQ(back, std::vector<std::string>{"y"});
}

INSTANTIATE_TEST_SUITE_P(Script, PackServerFaults,
                         ::testing::Values(FaultCase{"close", "signature 7"}, FaultCase{"orvc; done", "signature 2"},
                                           FaultCase{"malformed", "Inconsistent package communication"},
                                           FaultCase{"raw 4f5256314f524654", "Inconsistent package communication"}));

TEST(ScriptHandler, UnreadableLinesAreNamed)
{
    for (auto [script, error] : {std::pair<const char*, const char*>{"done\nreply 3", "Roteiro, linha 2: reply 3"},
                                 {"delay x; done", "Roteiro, linha 1: delay x"},
                                 {"# nota\n\nraw 4f5", "Roteiro, linha 3: raw 4f5"},
                                 {"echo; orvf", "Roteiro, linha 1: orvf"}})
        EXPECT_EQ(ErrorOf([&] { orv::ScriptHandler{script}; }), error);
}

TEST_F(PackServerTest, AbandonedPackageIsPassedOver)
{
    Start("echo");
    orv::TClientConn conn(Address(), 0);
    orv::TorvPackage package(conn);
    orv::TorvPackageWriter writer(package);
    package.SendSignature();
    writer.WriteHeader(Header(kRows), "");
    writer.EndHeader();
    package.SendSignature(); // a second signature abandons the first package (-1)
    package.AbortSend();
    NamedRecordset params(Catalog()), result(Catalog());
    params.SetInterfaceName(kRows);
    AddRow(params, "depois", 1);
    ClientRun run;
    EXPECT_EQ(RunClient(package, Header(kRows), &params, &result, run), "(no error)");
    EXPECT_EQ(Names(result), std::vector<std::string>{"depois"});
}

TEST_F(PackServerTest, LogHasOneLinePerRequestWithValuesAsText)
{
    Start("done");
    orv::TClientConn conn(Address(), 0);
    orv::TorvPackage package(conn);
    NamedRecordset params(ServerCatalog());
    params.SetInterfaceName(kFlags);
    params.Append();
    params.SetFieldByName("NOME", "Operação \"1\"");
    params.SetFieldByName("VALOR", 42);
    params.SetFieldByName("ATIVO", true);
    params.Post();
    params.Append();
    params.SetFieldByName("ATIVO", false);
    params.Post();
    ClientRun run;
    // Built in memory, the definitions travel with the row: the server needs no dictionary.
    EXPECT_EQ(RunClient(package, Header(kFlags), &params, nullptr, run), "(no error)");
    const std::string log = ReadAll(logFile);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("\"command\":\"RALVENTO.TESTE.FLAGS\",\"mode\":0,\"id\":16909060,\"version\":7"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"params\":[{\"NOME\":\"Opera\\u00e7\\u00e3o \\\"1\\\"\",\"VALOR\":\"42\",\"ATIVO\":\"-1\"},"
                       "{\"NOME\":\"\",\"VALOR\":\"\",\"ATIVO\":\"0\"}]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"reply\":3,\"text\":\"\""), std::string::npos) << log;
}

TEST_F(PackServerTest, PeersThatSendNoSignatureOrNothingAreClosed)
{
    orv::PackServerOptions options;
    options.idleLimitMs = 300;
    Start("echo", options);
    const std::string garbage = "conexão encerrada: bytes sem assinatura";
    const std::string idle = "conexão encerrada: nenhum pacote em 300 ms";
    const struct {
        const char* what;
        std::string bytes;
        std::string notice;
    } cases[] = {
        {"text of another protocol", "GET / HTTP/1.0\r\n\r\n", garbage},
        {"an abort code where a package begins", std::string(4, '\xff'), garbage},
        {"nothing", "", idle},
        {"half a signature", "OR", idle},
        {"a locator query, then nothing", std::string("ORLS") + Int(1000) + Int(5) + "teste", idle},
    };
    for (const auto& c : cases) {
        notices.clear();
        RawPeer peer(server->ServicePort());
        ASSERT_TRUE(peer.Connected()) << c.what;
        EXPECT_TRUE(peer.Send(c.bytes) || c.bytes.empty()) << c.what;
        EXPECT_TRUE(peer.ClosedWithin(10000)) << c.what;
        EXPECT_EQ(Notices(), std::vector<std::string>{c.notice}) << c.what;
    }
    std::vector<std::string> back;
    ClientRun run;
    EXPECT_EQ(Run({"depois"}, back, run), "(no error)");
    EXPECT_EQ(back, std::vector<std::string>{"depois"});
}

TEST_F(PackServerTest, ConnectionsBeyondTheLimitWaitAndThenAreRefused)
{
    orv::PackServerOptions options;
    options.idleLimitMs = 1500;
    options.maxConnections = 2;
    Start("echo", options);
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 4; ++i) // two served, two waiting
        silent.push_back(std::make_unique<RawPeer>(server->ServicePort()));
    RawPeer refused(server->ServicePort());
    EXPECT_TRUE(refused.ClosedWithin(10000));
    for (auto& peer : silent)
        EXPECT_TRUE(peer->ClosedWithin(10000));
    // A waiting connection's idle time counts from its accept: the two that waited are closed as
    // soon as a thread takes them.
    const std::vector<std::string> seen = Notices();
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "conexão recusada: 2 conexões em serviço e 2 à espera"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "conexão encerrada: nenhum pacote em 1500 ms"), 4);
    std::vector<std::string> back;
    ClientRun run;
    EXPECT_EQ(Run({"depois"}, back, run), "(no error)");
}

TEST_F(PackServerTest, LocatorsAnswerWithTheServiceAddressByPackageAndByUdp)
{
    Start("done");
    orv::ClientSettings settings;
    settings.forceAddress = "127.0.0.1:" + std::to_string(server->LocatorPort());
    orv::TorvClientCfg::Set(settings);
    orv::ClearLocatorCache();
    EXPECT_EQ(orv::LocateServer("RALVENTO.PROCESSAMENTOS.FIXUPDATES"), Address());

    // The program's UDP locator: the same answer from a responder on loopback.
    orv::outside::UdpLocatorResponder udp({server->LocatorAnswer()});
    orv::TorvClientCfg::Set(orv::ClientSettings{});
    orv::SetLocatorNet({"127.0.0.1", udp.Port(), 300});
    orv::ClearLocatorCache();
    EXPECT_EQ(orv::LocateServer("RALVENTO.PROCESSAMENTOS.FIXUPDATES"), Address());
    EXPECT_EQ(udp.Queries(), std::vector<std::string>{"#COMMAND#SERVER_IMPLEMENTS_LIBRARY_3 RALVENTO#END#"});
    orv::SetLocatorNet(orv::LocatorNet{});
    orv::ClearLocatorCache();
}

} // namespace
