// The handler routines on Windows: hooks on an export of a DLL of our own found by name, the
// symbol hook without a compiled-in symbol table, one step of the message loop (a WM_QUIT taken
// and dropped) and the main window brought back from the task bar.
#include "crash_report/capture/HandlerRoutines.h"
#include "crash_report/hooks/SHook.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace scryer;

namespace {

constexpr const char* kDll = "test_crash_hooks_dll.dll";
using TwiceFn = int(__stdcall*)(int);
int __stdcall FakeTwice(int value) { return value + 1000; }

class HookEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitHooks());
        dll_ = LoadLibraryA(kDll);
        ASSERT_NE(dll_, nullptr);
        twice_ = reinterpret_cast<TwiceFn>(reinterpret_cast<void*>(GetProcAddress(dll_, "HooksDllTwice")));
        ASSERT_NE(twice_, nullptr);
    }
    void TearDown() override
    {
        DoneHooks();
        FreeLibrary(dll_);
    }
    HMODULE dll_ = nullptr;
    TwiceFn twice_ = nullptr;
};

TEST_F(HookEntryTest, HooksAnExportFoundByNameAndTheStubCallsTheOriginal)
{
    auto* stub =
        reinterpret_cast<TwiceFn>(HookEntry(nullptr, kDll, "HooksDllTwice", reinterpret_cast<void*>(FakeTwice)));
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(twice_(21), 1021);
    EXPECT_EQ(stub(21), 42);
    DoneHooks();
    EXPECT_EQ(twice_(21), 42);
}

TEST_F(HookEntryTest, WithoutReplacementGivesTheAddressAndNothingFoundGivesNull)
{
    EXPECT_EQ(HookEntry(nullptr, kDll, "HooksDllTwice", nullptr), reinterpret_cast<void*>(twice_));
    EXPECT_EQ(twice_(21), 42); // not hooked
    EXPECT_EQ(HookEntry(nullptr, kDll, "NoSuchExport", reinterpret_cast<void*>(FakeTwice)), nullptr);
    EXPECT_EQ(HookEntry(nullptr, "no_such_module.dll", "HooksDllTwice", reinterpret_cast<void*>(FakeTwice)), nullptr);
    // A given address is used as it is.
    EXPECT_EQ(HookEntry(reinterpret_cast<void*>(twice_), "", "", nullptr), reinterpret_cast<void*>(twice_));

    // This program carries no compiled-in symbol table: the symbol hook finds nothing and the
    // combined one falls back to the export.
    EXPECT_EQ(HookSymbol(3, reinterpret_cast<void*>(FakeTwice)), nullptr);
    EXPECT_EQ(HookSymbolOrEntry(3, kDll, "HooksDllTwice", nullptr), reinterpret_cast<void*>(twice_));
    auto* stub =
        reinterpret_cast<TwiceFn>(HookSymbolOrEntry(3, kDll, "HooksDllTwice", reinterpret_cast<void*>(FakeTwice)));
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(twice_(1), 1001);
    EXPECT_EQ(stub(1), 2);
}

int g_dispatched = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_APP)
        ++g_dispatched;
    return DefWindowProcA(window, message, w, l);
}

TEST(PumpOneMessage, DispatchesOneMessageAndDropsAQuit)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PredictPumpTest";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, "PredictPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    PostMessageA(window, WM_APP, 0, 0);
    PostMessageA(window, WM_APP, 0, 0);
    PumpOneMessage();
    EXPECT_EQ(g_dispatched, 1); // one message, not the queue
    PumpOneMessage();
    EXPECT_EQ(g_dispatched, 2);

    PostQuitMessage(0);
    PumpOneMessage();
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)); // taken, not left for a loop
    EXPECT_EQ(g_dispatched, 2);
    PumpOneMessage(); // an empty queue is no failure
    DestroyWindow(window);
}

TEST(RestoreMainWindow, BringsTheMinimisedMainWindowBack)
{
    HWND window = CreateWindowExA(0, "STATIC", "predict main window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                                  200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_MINIMIZE);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    ASSERT_TRUE(IsIconic(window));
    RestoreMainWindow();
    for (int i = 0; i < 50 && IsIconic(window); ++i) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(10);
    }
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
}

} // namespace
