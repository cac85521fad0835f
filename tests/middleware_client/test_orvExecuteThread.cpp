// The asynchronous worker: slots, cancellation, delivery on the main thread, shutdown.
#include "middleware_client/orvExecuteThread.h"

#include "holm/server/common/dictionary/orvSync.h"
#include "middleware_client/ActivityMon.h"
#include "middleware_client/ChangeSubscribers.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvClientTexts.h"
#include "tests/middleware_client/FakeAppServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace orv;
using rttest::FixParameters;
using rttest::kFix;
using rttest::Reply;
using rttest::Request;
using rttest::RuntimeScope;

namespace {

std::string Bank(int i)
{
    char bank[4];
    std::snprintf(bank, sizeof bank, "%03d", i);
    return bank;
}

// A server whose method waits until released; each request answers one row echoing the bank.
struct GatedServer {
    RuntimeScope scope;
    std::atomic<bool> open{true};
    std::atomic<int> entered{0};
    GatedServer()
    {
        scope.server.handler = [this](const Request& r) {
            ++entered;
            while (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Reply reply;
            reply.rows = {{r.values.at("COD_BANCO"), "1", "2", false}};
            return reply;
        };
    }
    void WaitEntered(int n)
    {
        for (int i = 0; i < 5000 && entered < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(entered, n);
    }
};

struct AsyncSet {
    std::unique_ptr<TorvClientRecordset> rs = std::make_unique<TorvClientRecordset>();
    int delivered = 0;
    bool onMainThread = true;
    std::string bank;
    explicit AsyncSet(std::thread::id mainThread)
    {
        rs->SetAsync(true);
        rs->SetName(kFix);
        rs->AfterExecute = [this, mainThread](TorvClientRecordset& r) {
            ++delivered;
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            r.First();
            bank = VarToStr(r.GetFieldByName("COD_BANCO"));
        };
    }
};

bool AllDone(const std::vector<std::unique_ptr<AsyncSet>>& sets)
{
    return WaitServingSync(
        [&] {
            for (auto& s : sets)
                if (s && s->rs->Pending() != 0)
                    return false;
            return true;
        },
        10000);
}

} // namespace

TEST(ExecuteThread, The102ndPendingTaskFindsNoSlotAndResultsArriveOnTheMainThread)
{
    GatedServer server;
    server.open = false;
    std::vector<std::unique_ptr<AsyncSet>> sets;
    for (int i = 0; i < 102; ++i)
        sets.push_back(std::make_unique<AsyncSet>(std::this_thread::get_id()));
    for (int i = 0; i < 101; ++i)
        sets[i]->rs->Execute(FixParameters(Bank(i)).get());
    server.WaitEntered(1);
    try {
        sets[101]->rs->Execute(FixParameters("999").get());
        FAIL() << "queued a 102nd task";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), texts::NoAsyncSlot);
    }
    EXPECT_EQ(sets[101]->rs->Pending(), 0);
    server.open = true;
    ASSERT_TRUE(AllDone(sets));
    for (int i = 0; i < 101; ++i) {
        EXPECT_EQ(sets[i]->delivered, 1);
        EXPECT_TRUE(sets[i]->onMainThread);
        EXPECT_EQ(sets[i]->bank, Bank(i));
    }
    sets.clear();
    EXPECT_EQ(ExecuteThreadCount(), 0u);
    EXPECT_EQ(Activities().Count(), 0u);
}

TEST(ExecuteThread, ExecutingAgainOrFreeingCancelsTheQueuedTask)
{
    GatedServer server;
    server.open = false;
    std::vector<std::unique_ptr<AsyncSet>> sets;
    for (int i = 0; i < 3; ++i)
        sets.push_back(std::make_unique<AsyncSet>(std::this_thread::get_id()));
    sets[0]->rs->Execute(FixParameters("AAA").get()); // runs, held by the server
    server.WaitEntered(1);
    sets[1]->rs->Execute(FixParameters("BB1").get()); // queued ...
    sets[1]->rs->Execute(FixParameters("BB2").get()); // ... and superseded
    sets[2]->rs->Execute(FixParameters("CCC").get()); // queued, then its record set goes
    sets[2].reset();
    server.open = true;
    ASSERT_TRUE(AllDone(sets));
    EXPECT_EQ(sets[0]->delivered, 1);
    EXPECT_EQ(sets[1]->delivered, 1);
    EXPECT_EQ(sets[1]->bank, "BB2");
    std::vector<std::string> sent;
    for (const Request& r : server.scope.server.Requests())
        sent.push_back(VarToStr(r.values.at("COD_BANCO")));
    EXPECT_EQ(sent, (std::vector<std::string>{"AAA", "BB2"}));
    sets.clear();
    EXPECT_EQ(ExecuteThreadCount(), 0u);
    EXPECT_EQ(Activities().Count(), 0u);
}

TEST(ExecuteThread, MessagePumpWaitsForItsResult)
{
    GatedServer server;
    TorvClientRecordset rs;
    rs.SetMessagePump(true);
    rs.SetName(kFix);
    rs.Execute(FixParameters("777").get());
    EXPECT_EQ(rs.Pending(), 0);
    rs.First();
    EXPECT_EQ(VarToStr(rs.GetFieldByName("COD_BANCO")), "777");
    EXPECT_EQ(ExecuteThreadCount(), 0u);
}

TEST(ExecuteThread, AnIdleWorkerStopsAtOnce)
{
    {
        // Its own idle look a day away, a worker ends within the stop's wait only when the stop
        // wakes it. It is seen waiting first: it takes its lowest priority under the lock that
        // only its wait lets go of.
        TorvExecuteThread worker("IDLE", 24 * 3600 * 1000);
        while (worker.Priority() != WorkerPriority::Lowest)
            std::this_thread::yield();
        EXPECT_TRUE(worker.Stop());
    }
    GetExecuteThread("SRV");
    GetExecuteThread("SRV");
    EXPECT_EQ(ExecuteThreadCount(), 1u);
    ReleaseExecuteThread("SRV");
    EXPECT_EQ(ExecuteThreadCount(), 1u);
    ReleaseExecuteThread("SRV");
    EXPECT_EQ(ExecuteThreadCount(), 0u);
    EXPECT_EQ(Activities().Count(), 0u);
}

// Lowest while serving, raised to higher once asked to stop, so that it ends soon.
TEST(ExecuteThread, WorkerRunsAtLowestPriorityAndIsRaisedToStop)
{
    GatedServer server;
    server.open = false;
    AsyncSet set(std::this_thread::get_id());
    set.rs->Execute(FixParameters("321").get()); // the worker is busy with it from here on
    server.WaitEntered(1);
    TorvExecuteThread& worker = GetExecuteThread("");
    EXPECT_EQ(worker.Priority(), WorkerPriority::Lowest);
    std::atomic<bool> raised{false};
    std::thread opener([&] {
        for (int i = 0; i < 5000 && worker.Priority() != WorkerPriority::Higher; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raised = worker.Priority() == WorkerPriority::Higher;
        server.open = true; // in any case, so the worker ends before the test does
    });
    ASSERT_TRUE(worker.Stop(60000));
    opener.join();
    EXPECT_TRUE(raised);
    EXPECT_EQ(set.delivered, 1); // delivered while the stop waited, serving the main thread
    ReleaseExecuteThread("");
}

namespace {

// Collects the boxes the runtime asks for.
struct BoxCatcher {
    std::vector<IntfBox> boxes;
    IntfBoxSink previous = SetIntfMessageBoxSink([this](const IntfBox& box) { boxes.push_back(box); });
    ~BoxCatcher() { SetIntfMessageBoxSink(previous); }
};

} // namespace

// A failing completion is shown (caption "Erro", error icon) and the worker goes on; a server
// error of an asynchronous record set is shown in an empty-captioned box, never raised.
TEST(ExecuteThread, FailedCompletionsAndRemoteErrorsAreShown)
{
    RuntimeScope scope;
    scope.server.handler = [](const Request& r) {
        return VarToStr(r.values.at("COD_BANCO")) == "ERR" ? rttest::ErrorReply("primeira\r\nsegunda") : Reply{};
    };
    BoxCatcher caught;
    AsyncSet failing(std::this_thread::get_id());
    failing.rs->AfterExecute = [](TorvClientRecordset&) { throw Exception("conclusão com defeito"); };
    failing.rs->Execute(FixParameters("001").get());
    AsyncSet remote(std::this_thread::get_id());
    remote.rs->SetRaiseErrors(true);
    remote.rs->Execute(FixParameters("ERR").get());
    ASSERT_TRUE(WaitServingSync([&] { return failing.rs->Pending() == 0 && remote.rs->Pending() == 0; }, 10000));
    ASSERT_EQ(caught.boxes.size(), 2u);
    EXPECT_EQ(caught.boxes[0].title, "Erro");
    EXPECT_EQ(caught.boxes[0].text, "conclusão com defeito");
    EXPECT_EQ(caught.boxes[0].icon, IntfBox::Icon::Error);
    EXPECT_TRUE(caught.boxes[0].ownedByActiveWindow);
    EXPECT_EQ(caught.boxes[1].title, "");
    EXPECT_EQ(caught.boxes[1].text, "segunda (r)");
    EXPECT_EQ(caught.boxes[1].icon, IntfBox::Icon::None);
    EXPECT_EQ(remote.rs->ErrorText(), "primeira\r\nsegunda");
}

// The unit end stops every worker and empties the subscriber table; a step that fails tells the
// user and the end goes no further than that step.
TEST(ExecuteThread, UnitEndFreesWorkersAndSubscribersAndTellsOfFailure)
{
    BoxCatcher caught;
    GetExecuteThread("A");
    GetExecuteThread("B");
    Subscribe("LIB.GRP", [](const std::string&, const Variant&, int32_t) {});
    EXPECT_TRUE(EndExecuteUnit());
    EXPECT_EQ(ExecuteThreadCount(), 0u);
    EXPECT_EQ(SubscriberCount(), 0u);
    EXPECT_TRUE(caught.boxes.empty());

    EXPECT_FALSE(GuardUnitEnd([] { throw Exception("lista corrompida"); }));
    ASSERT_EQ(caught.boxes.size(), 1u);
    EXPECT_EQ(caught.boxes[0].title, "");
    EXPECT_EQ(caught.boxes[0].text, texts::UnitEndError);
}

#ifdef _WIN32
// Each delivered result posts the message 6 to the main thread's queue, a failed completion too;
// a cancelled task posts nothing.
TEST(ExecuteThread, EachDeliveryPostsMessageSixToTheMainThread)
{
    MSG msg;
    while (PeekMessageA(&msg, reinterpret_cast<HWND>(-1), kDeliveredMessage, kDeliveredMessage, PM_REMOVE)) {
    }
    RuntimeScope scope;
    BoxCatcher caught;
    AsyncSet ok(std::this_thread::get_id());
    AsyncSet failing(std::this_thread::get_id());
    failing.rs->AfterExecute = [](TorvClientRecordset&) { throw Exception("falhou"); };
    ok.rs->Execute(FixParameters("001").get());
    failing.rs->Execute(FixParameters("002").get());
    ASSERT_TRUE(WaitServingSync([&] { return ok.rs->Pending() == 0 && failing.rs->Pending() == 0; }, 10000));
    int posted = 0;
    while (PeekMessageA(&msg, reinterpret_cast<HWND>(-1), kDeliveredMessage, kDeliveredMessage, PM_REMOVE)) {
        EXPECT_EQ(msg.hwnd, nullptr);
        ++posted;
    }
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(caught.boxes.size(), 1u);
}
#endif
