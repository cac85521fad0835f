// A thread's current server: its commands run in the process, through the stream interfaces, and
// never reach the network; other threads, and the thread once it lets go, use the network again.
#include "middleware_client/CurrentServer.h"

#include "holm/server/common/dictionary/orvSync.h"
#include "middleware_client/StreamAdapters.h"
#include "middleware_client/orvClientTexts.h"
#include "middleware_client/orvExecuteThread.h"
#include "tests/middleware_client/FakeAppServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orv;
using namespace rttest;

namespace {

// Reads the request as a server would and answers one row, or fails as told.
class InProcessServer : public TInterfacedObject<IorvServer> {
public:
    std::string failure; // raised while not empty
    bool noReply = false;
    int calls = 0;
    std::string command;
    std::string headerText;
    std::vector<Variant> parameters;
    std::thread::id thread;

    orv::IorvStream* ORV_REGISTER Execute(const TorvRequestHeader& header, const char* text, int32_t length,
                                          orv::IorvStream* input) override
    {
        ++calls;
        thread = std::this_thread::get_id();
        command = header.CommandName();
        headerText.assign(text, static_cast<size_t>(length));
        std::unique_ptr<Stream> in = CreateIStreamAdapter(input);
        TorvRecordset received;
        received.LoadFromStream(*in, true);
        received.First();
        parameters.clear();
        for (int32_t i = 0; i < received.FieldCount(); ++i)
            parameters.push_back(received.GetFieldByIndex(i));
        if (!failure.empty())
            throw Exception(failure);
        if (noReply)
            return nullptr;
        TorvRecordset reply;
        reply.SetInterfaceName(kFix);
        reply.AppendRowFromArray({VarToStr(parameters.at(0)) + "9", "11", "22", false});
        auto* bytes = new MemoryStream;
        reply.SaveToStream(*bytes, 17);
        bytes->SetPosition(bytes->Size()); // the client reads it from its start all the same
        return CreateStreamAdapter(bytes, true);
    }
};

// The server installed as the calling thread's current server for a test's lifetime.
struct CurrentServerScope {
    InProcessServer* server = new InProcessServer;
    CurrentServerScope()
    {
        server->AddRef();
        SetCurrentServer(server);
    }
    ~CurrentServerScope()
    {
        SetCurrentServer(nullptr);
        server->Release();
    }
};

} // namespace

TEST(CurrentServer, CommandsRunInTheProcessAndNeverReachTheNetwork)
{
    RuntimeScope scope;
    CurrentServerScope current;
    ASSERT_EQ(GetCurrentServer(), current.server);

    std::vector<Variant> row;
    ASSERT_TRUE(RunCommand(kFix, kFixNames, {"341", "01000000", "01999999", true}, &row));
    EXPECT_EQ(current.server->calls, 1);
    EXPECT_EQ(current.server->command, kFix);
    EXPECT_EQ(current.server->headerText, ""); // the shared block, never written
    ASSERT_EQ(current.server->parameters.size(), 4u);
    EXPECT_EQ(VarToStr(current.server->parameters[0]), "341");
    EXPECT_EQ(VarToStr(current.server->parameters[2]), "01999999");
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(VarToStr(row[0]), "3419");
    EXPECT_EQ(VarToStr(row[1]), "11");
    EXPECT_EQ(scope.server.Connections(), 0u);
    EXPECT_TRUE(scope.locator.asked.empty());

    // The reply kind of an in-process command is 1: complete.
    auto rs = OpenCommand(kFix, kFixNames, {"001", "1", "2", false});
    EXPECT_EQ(rs->Header().replyKind, 1);
    EXPECT_TRUE(rs->Complete());
}

TEST(CurrentServer, FailuresOfTheServerAreRemoteErrors)
{
    RuntimeScope scope;
    CurrentServerScope current;
    current.server->failure = "Falha no servidor\r\nCEP inválido";
    EXPECT_EQ(RaisedBy([] { RunCommand(kFix, kFixNames, {"001", "1", "2", true}); }), "CEP inválido (r)");

    current.server->failure.clear();
    current.server->noReply = true;
    EXPECT_EQ(RaisedBy([] { RunCommand(kFix, kFixNames, {"001", "1", "2", true}); }), texts::NoInProcessReply);
    EXPECT_EQ(scope.server.Connections(), 0u);
}

// The current server belongs to one thread; letting go of it sends commands to the network again
// and releases the thread's reference.
TEST(CurrentServer, OnlyTheThreadThatSetItAndOnlyUntilItLetsGo)
{
    RuntimeScope scope;
    auto* server = new InProcessServer;
    server->AddRef();
    SetCurrentServer(server);
    EXPECT_EQ(server->RefCount(), 2u);
    IorvServer* seenElsewhere = server;
    std::thread([&] { seenElsewhere = GetCurrentServer(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);

    SetCurrentServer(nullptr);
    EXPECT_EQ(server->RefCount(), 1u);
    EXPECT_EQ(GetCurrentServer(), nullptr);
    RunCommand(kFix, kFixNames, {"001", "1", "2", true});
    EXPECT_EQ(server->calls, 0);
    EXPECT_EQ(scope.server.Requests().size(), 1u);

    // Replacing one server by another gives the first one's reference back.
    auto* next = new InProcessServer;
    next->AddRef();
    SetCurrentServer(server);
    SetCurrentServer(next);
    EXPECT_EQ(server->RefCount(), 1u);
    EXPECT_EQ(next->RefCount(), 2u);
    SetCurrentServer(nullptr);
    next->Release();
    server->Release();
}

// With a current server an asynchronous record set runs its command at once on its own thread:
// no worker is made and the result is there when Execute returns.
TEST(CurrentServer, AsynchronousRecordsetsRunInPlace)
{
    RuntimeScope scope;
    CurrentServerScope current;
    TorvClientRecordset rs;
    rs.SetAsync(true);
    rs.SetName(kFix);
    int delivered = 0;
    rs.AfterExecute = [&](TorvClientRecordset&) { ++delivered; };
    rs.Execute(FixParameters("104").get());
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(rs.Pending(), 0);
    EXPECT_EQ(ExecuteThreadCount(), 0u);
    EXPECT_EQ(current.server->thread, std::this_thread::get_id());
    rs.First();
    EXPECT_EQ(VarToStr(rs.GetFieldByName("COD_BANCO")), "1049");
}
