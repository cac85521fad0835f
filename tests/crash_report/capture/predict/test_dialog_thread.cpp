// Handlers run through RunInDialogThread: on the calling thread when nothing is processed, on the
// raising thread while it waits for the processing, and back on the caller when the raising
// thread does not take the handler in time.
#include "crash_report/capture/DialogThread.h"

#include "crash_report/base/ThreadSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace scryer;

namespace {

std::atomic<int> g_refreshes{0};
void CountRefresh() { g_refreshes.fetch_add(1); }

// A raising thread: publishes its number, then runs posted handlers (if pumping) until stopped.
class RaisingThread {
public:
    explicit RaisingThread(bool pumps)
        : thread_([this, pumps] {
              id_.store(CurrentThreadNumber());
              while (!stop_.load()) {
                  if (pumps)
                      RunPostedHandler();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
        while (id_.load() == 0)
            std::this_thread::yield();
        SetProcessingThread(id_.load());
    }
    ~RaisingThread()
    {
        SetProcessingThread(0);
        stop_.store(true);
        thread_.join();
    }
    uint32_t Id() const { return id_.load(); }

private:
    std::atomic<uint32_t> id_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class DialogThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProcessingThread(0);
        SetDialogThreadShuttingDown(false);
        SetHandlerRefresh(CountRefresh);
        g_refreshes = 0;
    }
    void TearDown() override { SetHandlerRefresh(nullptr); }
};

TEST_F(DialogThreadTest, RunsOnTheCallerWhenNothingIsProcessed)
{
    uint32_t ranOn = 0;
    bool markedRunning = false;
    RunInDialogThread([&] {
        ranOn = CurrentThreadNumber();
        markedRunning = HandlerRunning();
    });
    EXPECT_EQ(ranOn, CurrentThreadNumber());
    EXPECT_TRUE(markedRunning);
    EXPECT_FALSE(HandlerRunning());
    EXPECT_EQ(g_refreshes, 1);
}

TEST_F(DialogThreadTest, RunsOnTheWaitingRaisingThread)
{
    RaisingThread raiser(true);
    uint32_t ranOn = 0;
    RunInDialogThread([&] { ranOn = CurrentThreadNumber(); });
    EXPECT_EQ(ranOn, raiser.Id());
    EXPECT_NE(ranOn, CurrentThreadNumber());
    EXPECT_EQ(g_refreshes, 1); // on the caller, after the handler
}

TEST_F(DialogThreadTest, TheRaisingThreadItselfRunsItAtOnce)
{
    uint32_t ranOn = 0;
    SetProcessingThread(CurrentThreadNumber());
    RunInDialogThread([&] { ranOn = CurrentThreadNumber(); }, 50);
    EXPECT_EQ(ranOn, CurrentThreadNumber());
    EXPECT_FALSE(RunPostedHandler()); // nothing was posted
}

TEST_F(DialogThreadTest, ARaisingThreadThatNoLongerPumpsDoesNotHangTheCaller)
{
    RaisingThread raiser(false);
    uint32_t ranOn = 0;
    int runs = 0;
    RunInDialogThread(
        [&] {
            ranOn = CurrentThreadNumber();
            ++runs;
        },
        100);
    EXPECT_EQ(ranOn, CurrentThreadNumber());
    EXPECT_FALSE(RunPostedHandler()); // withdrawn: a late pump does not run it a second time
    EXPECT_EQ(runs, 1);
}

// A raising thread whose pause between rounds is far longer than the caller waits: a posted
// handler ends its pause, so the handler still runs there, and the end of the processing ends it
// too (the waiter asks its condition when woken).
TEST_F(DialogThreadTest, APostedHandlerOrTheProcessingsEndEndsTheWaitersPause)
{
    constexpr unsigned kLongPause = 120000;
    std::atomic<uint32_t> raiserId{0};
    std::atomic<bool> processingOver{false};
    std::promise<void> ended;
    std::thread raiser([&] {
        raiserId.store(CurrentThreadNumber());
        while (!processingOver.load()) {
            RunPostedHandler();
            WaitForPostedHandler(kLongPause, [&] { return processingOver.load(); });
        }
        ended.set_value();
    });
    while (raiserId.load() == 0)
        std::this_thread::yield();
    SetProcessingThread(raiserId.load());
    uint32_t ranOn = 0;
    RunInDialogThread([&] { ranOn = CurrentThreadNumber(); }, 20000);
    EXPECT_EQ(ranOn, raiserId.load()); // taken from the raiser's pause, not run here after the caller's wait

    processingOver.store(true);
    WakeProcessingWaiter();
    EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    SetProcessingThread(0);
    raiser.join();
}

TEST_F(DialogThreadTest, FailuresInsideAreSwallowedAndShutdownRunsNothing)
{
    RunInDialogThread([] { throw std::runtime_error("from a handler"); });
    RaisingThread raiser(true);
    RunInDialogThread([] { throw 42; });
    EXPECT_EQ(g_refreshes, 2);

    SetDialogThreadShuttingDown(true);
    bool ran = false;
    RunInDialogThread([&] { ran = true; });
    EXPECT_FALSE(ran);
    SetDialogThreadShuttingDown(false);
}

} // namespace
