// End to end under Wine: RunCommand and the file download through orvconn.dll to the stand-in
// server (its own process) running Ralvento on a fresh SQLite demo database and serving a folder.
#include "holm/server/common/runtime/orvClasses.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientTexts.h"
#include "middleware_client/orvFiles.h"
#include "middleware_client/orvlocatorclient.h"
#include "tests/middleware_client/FakeAppServer.h"
#include "tests/middleware_client/StandInProcess_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace orv;

namespace {

using rttest::kFix;
const std::vector<std::string>& kNames = rttest::kFixNames;

std::string Folder() { return ProgramFolder() + "\\"; }

using Server = rttest::StandInProcess;

} // namespace

TEST(RuntimeEndToEnd, FixUpdatesRowsAndADownloadThroughTheStandIn)
{
    const char* db = std::getenv("ORV_TEST_DB");
    ASSERT_TRUE(db && *db) << "ORV_TEST_DB not set";
    WriteFileBytes(Folder() + "orvappserver-rt.ini",
                   std::string("[services]\nRALVENTO=Ralvento.dll\n[databases]\ntamarinds=") + db + "\n");
    const std::string served = Folder() + "rt-served";
    std::filesystem::create_directories(served);
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 5);
    WriteFileBytes(served + "\\big.bin", bytes);

    Server server("rt-e2e", "--config orvappserver-rt.ini", "--files \"" + served + "\"");
    ASSERT_TRUE(server.Started());

    // Three rows of one bank as the import sends them: CLEAR with the first only.
    const char* ranges[][2] = {{"01000000", "01299999"}, {"01300000", "01599999"}, {"01600000", "01999999"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(RunCommand(kFix, kNames, {"237", ranges[i][0], ranges[i][1], i == 0}));

    // A bank the database does not know: the method fails and the user sees its text.
    const std::string raised = rttest::RaisedBy([] {
        RunCommand(kFix, kNames, {"999", "01000000", "01999999", false});
    });

    TorvFiles files;
    files.server = "RALVENTO";
    std::vector<int32_t> percents;
    files.OnProgress = [&](TorvFiles&, const std::string&, int32_t percent) { percents.push_back(percent); };
    files.ReadFile("big.bin", Folder() + "rt-downloaded.bin");
    EXPECT_EQ(percents, (std::vector<int32_t>{43, 85, 100}));
    EXPECT_TRUE(ReadFileBytes(Folder() + "rt-downloaded.bin") == bytes);

    const std::string log = server.Log();
    size_t at = 0;
    for (const char* clear : {"\"CLEAR\":\"-1\"", "\"CLEAR\":\"0\"", "\"CLEAR\":\"0\""}) {
        at = log.find(clear, at);
        ASSERT_NE(at, std::string::npos) << clear << " in\n" << log;
        at = log.find('\n', at);
    }
    const size_t failed = log.find("\"reply\":2,\"text\":\"", at);
    ASSERT_NE(failed, std::string::npos) << log;
    const size_t textStart = failed + 18;
    const std::string serverText = log.substr(textStart, log.find('"', textStart) - textStart);
    // The stand-in writes where it failed, a line break (escaped in the log), then the database's
    // message: the user sees that second line and " (r)".
    const std::string lineBreak = "\\u000d\\u000a";
    const size_t second = serverText.find(lineBreak);
    ASSERT_NE(second, std::string::npos) << serverText;
    EXPECT_EQ(raised, serverText.substr(second + lineBreak.size()) + " (r)");
    EXPECT_NE(log.find("\"command\":\"orvsystem.files.readfile\""), std::string::npos);
}

// A two-line server error through the real connection library: the user sees the second line
// and " (r)". The reply's bytes are scripted.
TEST(RuntimeEndToEnd, TwoLineErrorShowsItsSecondLine)
{
    rttest::Request request;
    request.header.SetCommandName(kFix);
    rttest::Reply reply;
    reply.kind = 2;
    reply.errorText = "Erro executando PROCESSAMENTOS.FIXUPDATES\r\nNOT NULL constraint failed";
    std::string hex;
    for (unsigned char c : rttest::FakeAppServer::ReplyBytes(request, reply)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    WriteFileBytes(Folder() + "rt-script.txt", "raw " + hex + "\n");
    Server server("rt-script", "", "--script \"" + Folder() + "rt-script.txt\"");
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(rttest::RaisedBy([] {
                  RunCommand(kFix, kNames, {"237", "1", "2", true});
              }),
              "NOT NULL constraint failed (r)");
}

// The rate of FIXUPDATES-shaped commands through RunCommand and orvconn.dll against a stand-in
// whose method does nothing (printed; the run only checks that every command succeeded).
TEST(RuntimeEndToEnd, CommandsPerSecondThroughTheRealLibraries)
{
    WriteFileBytes(Folder() + "rt-done.txt", "done\n");
    Server server("rt-rate", "", "--script \"" + Folder() + "rt-done.txt\"");
    ASSERT_TRUE(server.Started());
    constexpr int kCommands = 300;
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    for (int i = 0; i < kCommands; ++i)
        done += !RunCommand(kFix, kNames, {"237", "01000000", "01999999", i == 0});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(done, kCommands);
    std::printf("RunCommand through orvconn.dll: %d commands in %.2f s, %.0f commands/s\n", kCommands, seconds,
                kCommands / seconds);
}

// The waits over the real wire: keep-alive requests answered, a server that closes, and a method
// that outlasts TIMEOUT, which fails within it.
TEST(RuntimeEndToEnd, KeepAlivesCloseAndTimeoutOverTheWire)
{
    WriteFileBytes(Folder() + "rt-waits.txt", "orvf 2; done\norvc; done\ndelay 3000; done\n");
    Server server("rt-waits", "", "--script \"" + Folder() + "rt-waits.txt\"");
    ASSERT_TRUE(server.Started());
    ClientSettings settings = TorvClientCfg::Get();
    settings.timeout = 800;
    TorvClientCfg::Set(settings);
    const std::vector<Variant> row = {"237", "01000000", "01999999", false};
    EXPECT_EQ(rttest::RaisedBy([&] { RunCommand(kFix, kNames, row); }), "(nothing raised)");
    EXPECT_EQ(rttest::RaisedBy([&] { RunCommand(kFix, kNames, row); }), texts::NoConnection);
    // The reply would come after 3000 ms: the time-out's error shows the client gave up first.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rttest::RaisedBy([&] { RunCommand(kFix, kNames, row); }), texts::ReplyTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800)) << "not before TIMEOUT";
}
