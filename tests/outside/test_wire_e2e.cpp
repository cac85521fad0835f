// End to end under Wine: the stand-in server runs as its own process with Ralvento.dll on the demo
// database named by ORV_TEST_DB; a client finds it through FORCEADDRESS and its package locator,
// and sends FIXUPDATES for three postal-code ranges of one bank through orvconn.dll, as the import
// does (CLEAR only with the first). The server's log and the database show what arrived. Peers
// that send garbage or nothing are closed, and the threads they took go.
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientConn.h"
#include "middleware_client/orvlocatorclient.h"
#include "outside/appserver/orvAppServer.h"
#include "outside/appserver/orvOdbc.h"
#include "tests/holm/server/common/pack/PackTestUtil.h"
#include "tests/middleware_client/StandInProcess_win.h"
#include "tests/outside/RawPeer.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

using namespace orvtest;

namespace {

// Lists each client-bank pair as "cliente-cod_banco", with ? for a null column. A set makes row
// order and duplicates irrelevant.
std::set<std::string> Relations(const std::string& connection)
{
    orv::OdbcConnection db(connection);
    const auto result =
        db.Execute({"SELECT cb.cliente, b.cod_banco FROM clientes_bancos cb JOIN bancos b ON b.banco = cb.banco", {}});
    std::set<std::string> relations;
    for (const auto& row : result.rows)
        relations.insert(row[0].value_or("?") + "-" + row[1].value_or("?"));
    return relations;
}

TEST(WireEndToEnd, FixUpdatesForThreeRangesThroughTheLocatorAndTheStandIn)
{
    // The test cannot run without a database connection string from the environment.
    const char* db = std::getenv("ORV_TEST_DB");
    ASSERT_TRUE(db && *db) << "ORV_TEST_DB not set";
    const std::string folder = orv::ServerProgramFolder();
    orv::WriteFileBytes(folder + "orvappserver-wire.ini",
                        std::string("[services]\nRALVENTO=Ralvento.dll\n[databases]\ntamarinds=") + db + "\n");

    rttest::StandInProcess server("wire-e2e", "--config orvappserver-wire.ini", "");
    ASSERT_TRUE(server.Started()) << "the stand-in did not start";
    const std::string command = "RALVENTO.PROCESSAMENTOS.FIXUPDATES";
    // The address comes through the client's locator, not from the server object, so the locator
    // path is exercised too.
    const std::string address = orv::LocateServer(command);
    EXPECT_EQ(address, "127.0.0.1:" + std::to_string(server.ServicePort()));

    const struct {
        const char* start;
        const char* end;
        bool clear;
    } ranges[] = {{"01000000", "01299999", true}, {"01300000", "01599999", false}, {"01600000", "01999999", false}};
    for (const auto& r : ranges) {
        orv::TClientConn conn(address, 0);
        orv::TorvPackage package(conn);
        orv::TorvRecordset params; // decoded by the server with its own RALVENTO.orv
        params.SetInterfaceName(command);
        params.Append();
        params.SetFieldByName("COD_BANCO", "237");
        params.SetFieldByName("START_CEP", r.start);
        params.SetFieldByName("END_CEP", r.end);
        params.SetFieldByName("CLEAR", r.clear);
        params.Post();
        ClientRun run;
        // A null result means no reply rows are read back.
        EXPECT_EQ(RunClient(package, Header(command), &params, nullptr, run), "(no error)") << r.start;
        // Kind 3 is what a completed method replies with; on any other kind the error text is
        // printed.
        EXPECT_EQ(run.header.replyKind, 3) << r.start << ": " << run.error;
    }

    const std::string log = server.Log();
    size_t at = 0;
    // Each search starts after the line where the previous one was found, so the three requests
    // must appear in this order on separate lines. The booleans are logged as -1 and 0.
    for (const char* clear : {"\"CLEAR\":\"-1\"", "\"CLEAR\":\"0\"", "\"CLEAR\":\"0\""}) {
        at = log.find(clear, at);
        ASSERT_NE(at, std::string::npos) << clear << " in\n" << log;
        at = log.find('\n', at);
    }
    // Exactly one log line per request.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    // The expected set is the whole table after the three requests, including pairs for other bank
    // codes.
    EXPECT_EQ(Relations(db),
              (std::set<std::string>{"C001-237", "C002-237", "C003-237", "C005-001", "C006-0'1", "C007-237"}));
}

int ThreadCount(unsigned long processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // Stays -1 if the process is not in the snapshot or the snapshot fails, which the callers'
    // checks then catch.
    int count = -1;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == processId)
            count = static_cast<int>(entry.cntThreads);
    CloseHandle(snapshot);
    return count;
}

TEST(WireEndToEnd, GarbageAndSilentConnectionsAreClosedAndTheirThreadsGo)
{
    const std::string script = orv::ServerProgramFolder() + "guard-script.txt";
    orv::WriteFileBytes(script, "done\n");
    constexpr int kLimit = 4;
    rttest::StandInProcess server(
        "wire-guard", "", "--script \"" + script + "\" --idle-limit 1500 --max-connections " + std::to_string(kLimit));
    ASSERT_TRUE(server.Started()) << "the stand-in did not start";
    // The baseline taken before any peer connects; every later count is compared with it.
    const int before = ThreadCount(server.ProcessId());
    ASSERT_GT(before, 0);
    const auto port = static_cast<uint16_t>(server.ServicePort());

    std::vector<std::unique_ptr<RawPeer>> peers;
    // Six garbage peers, more than the limit, so some are handled after others are closed.
    for (int i = 0; i < 6; ++i) {
        peers.push_back(std::make_unique<RawPeer>(port));
        EXPECT_TRUE(peers.back()->Send("GET / HTTP/1.0\r\n\r\n"));
    }
    for (auto& peer : peers)
        EXPECT_TRUE(peer->ClosedWithin(10000)) << "garbage";
    peers.clear();

    // More silent peers than the limit: as many wait, the rest are refused.
    for (int i = 0; i < 3 * kLimit; ++i)
        peers.push_back(std::make_unique<RawPeer>(port));
    // Gives the server time to accept and hand out the connections before the threads are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int busy = ThreadCount(server.ProcessId());
    // The thread count may rise only by the connections being served at once.
    EXPECT_LE(busy, before + kLimit) << "one thread per connection served, none for those waiting";
    for (auto& peer : peers)
        EXPECT_TRUE(peer->ClosedWithin(15000)) << "silent";
    peers.clear();

    int after = 0;
    // Threads end asynchronously, so the count is polled for up to about ten seconds until it is
    // back at the baseline.
    for (int i = 0; i < 100 && (after = ThreadCount(server.ProcessId())) > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(after, before);
    // The locator still answers after the flood.
    EXPECT_EQ(orv::LocateServer("RALVENTO.PROCESSAMENTOS.FIXUPDATES"), "127.0.0.1:" + std::to_string(port))
        << "the server still answers";
}

} // namespace
