// Freeze detection in a program that carries the library and an options block: its main thread
// owns a window; while the thread does not answer for the limit, the freeze thread reports it once
// with the main thread's registers and stack, and stays quiet while a report is being processed.
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/FreezeReport.h"
#include "crash_report/engine/FreezeThread.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/options/TScryerModuleOptionsEx.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace scryer {
namespace {

struct Seen {
    uint32_t threadId = 0, eip = 0, esp = 0, stackTop = 0;
    std::vector<uint32_t> stack; // the copied stack as double words
    std::string message;
};

std::mutex g_lock;
std::vector<Seen> g_reports;

void Record(const FrozenApplication& frozen)
{
    Seen seen{frozen.threadId, frozen.eip, frozen.esp, frozen.stackTop, {}, frozen.message};
    if (frozen.stack)
        for (uint32_t i = 0; i + 4 <= frozen.stack->length; i += 4)
            seen.stack.push_back(*reinterpret_cast<const uint32_t*>(frozen.stack->bytes.data() + i));
    std::lock_guard<std::mutex> hold(g_lock);
    g_reports.push_back(seen);
}

size_t Reports()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_reports.size();
}

// Answers its window's messages for a while.
void Pump(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    while (int32_t(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

volatile uint32_t g_spins = 0;

// Holds the main thread without answering: a plain loop, so the freeze finds it here.
__attribute__((noinline)) void BlockMainThread(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    while (int32_t(end - GetTickCount()) > 0)
        for (int i = 0; i < 10000; ++i)
            g_spins = g_spins + 1;
}
__attribute__((noinline)) void AfterBlockMainThread() { g_spins = 0; }

bool InBlockingFunction(uint32_t address)
{
    const auto start = uint32_t(uintptr_t(&BlockMainThread));
    const auto end = uint32_t(uintptr_t(&AfterBlockMainThread));
    return address >= start && address < (end > start ? end : start + 0x100);
}

class FreezeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // What the library's start does in a module with an options block.
        StartThreadBlocks();
        SetHandlingActive(true);
        ASSERT_TRUE(StartRawStackSnapshots());
        TScryerModuleOptions& options = CurrentScryerLogOptions();
        ASSERT_EQ(options.TerminateAction(), 0);
        options.SetFreezeLimitSeconds(1);
        options.SetFreezeCheck(1);
        SetFrozenApplicationReporter(Record);
        StartFreezeCheck();
    }
    static void TearDownTestSuite()
    {
        StopFreezeCheck();
        SetFrozenApplicationReporter(nullptr);
    }
    void SetUp() override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_reports.clear();
    }
    HWND OpenWindow()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "FreezeTestWindow";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(0, "FreezeTestWindow", "freeze test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                      300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        Pump(500);
        return window;
    }
};

TEST_F(FreezeTest, WithoutAWindowTheThreadKeepsWatchingAndReportsNothing)
{
    ASSERT_NE(FreezeThreadHandle(), nullptr);
    BlockMainThread(1600);
    EXPECT_EQ(WaitForSingleObject(FreezeThreadHandle(), 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(FreezeTest, AMainThreadBlockedPastTheLimitIsReportedOnceWithItsStack)
{
    HWND window = OpenWindow();
    Pump(3000); // answering: never a report
    EXPECT_EQ(Reports(), 0u);
    NT_TIB* tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
    BlockMainThread(1600);
    Pump(1500);
    DestroyWindow(window);
    std::lock_guard<std::mutex> hold(g_lock);
    ASSERT_EQ(g_reports.size(), 1u);
    const Seen& seen = g_reports[0];
    EXPECT_EQ(seen.threadId, GetCurrentThreadId());
    EXPECT_EQ(seen.stackTop, uint32_t(uintptr_t(tib->StackBase)));
    EXPECT_GE(seen.esp, uint32_t(uintptr_t(tib->StackLimit)));
    EXPECT_LT(seen.esp, seen.stackTop);
    EXPECT_EQ(seen.message, "The application seems to be frozen.");
    // The main thread was in the blocking function: its instruction, or a return into it.
    bool found = InBlockingFunction(seen.eip);
    for (uint32_t value : seen.stack)
        found = found || InBlockingFunction(value);
    EXPECT_TRUE(found) << std::hex << "eip " << seen.eip;
}

TEST_F(FreezeTest, AFreezeWhileAReportIsProcessedIsNotReported)
{
    HWND window = OpenWindow();
    {
        FreezeCheckPause processing; // as the processing holds it while it works
        BlockMainThread(1600);
    }
    Pump(800); // answering again, below the limit
    DestroyWindow(window);
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(FreezeTest, StoppingEndsTheThreadAndStartingAgainMakesANewOne)
{
    HANDLE copy = nullptr;
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), FreezeThreadHandle(), GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0));
    StopFreezeCheck();
    EXPECT_EQ(FreezeThreadHandle(), nullptr);
    EXPECT_EQ(WaitForSingleObject(copy, 2000), DWORD(WAIT_OBJECT_0));
    CloseHandle(copy);
    CurrentScryerLogOptions().SetFreezeCheck(0);
    StartFreezeCheck();
    EXPECT_EQ(FreezeThreadHandle(), nullptr) << "FreezeCheck off";
    CurrentScryerLogOptions().SetFreezeCheck(1);
    StartFreezeCheck();
    EXPECT_NE(FreezeThreadHandle(), nullptr);
}

TEST_F(FreezeTest, TheWorkingOptionsSwitchTheThread)
{
    TScryerModuleOptionsEx working;
    working.SetFreezeCheckControl(&FreezeCheckController());
    working.SetEnabled(1);
    working.SetFreezeCheck(0);
    EXPECT_EQ(FreezeThreadHandle(), nullptr);
    working.SetFreezeCheck(1);
    EXPECT_NE(FreezeThreadHandle(), nullptr);
    working.SetEnabled(0);
    EXPECT_EQ(FreezeThreadHandle(), nullptr);
    working.SetEnabled(1);
    EXPECT_NE(FreezeThreadHandle(), nullptr);
}

} // namespace
} // namespace scryer
