// The library as its own start connects it, in a module with an options block (no termination, no
// automatic action, no dialog): faults reach the report log through the processing, a repeated
// fault is counted in the log instead of stored again, and a frozen main thread is reported
// through the processing with its own stack. Each test reads the log back with TLogFile and turns
// it into XML.
#include "crash_report/report/TLogFile.h"
#include "fuzz/crash_report/XmlWellFormed.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using LogToFn = BOOL(__stdcall*)(const char*);
using FaultFn = DWORD(__stdcall*)();
using WatchFn = BOOL(__stdcall*)(int);
using StopFn = void(__stdcall*)();
using HoldFn = HANDLE(__stdcall*)(int);
using CheckFn = void(__stdcall*)(BOOL);
using scryer::ReportField;

HMODULE g_module = nullptr;

template <class T> T Export(const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(g_module, name)));
}

// A fresh log path in a folder of its own.
std::string FreshLog(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "wired" + std::to_string(GetCurrentProcessId()) + "_" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\wired.slf";
    DeleteFileA(path.c_str());
    return path;
}

// The log reloaded, every report also as XML (well formed, or the checker stops the program).
struct ReloadedLog {
    explicit ReloadedLog(const std::string& path) : log(path, true)
    {
        xml = log.ReportsToXML();
        fuzzxml::CheckWellFormed(xml);
    }
    scryer::TLogFile log;
    std::string xml;
};

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class WiredLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_module = LoadLibraryA("wired_module.dll");
        ASSERT_NE(g_module, nullptr) << GetLastError();
    }
};

TEST_F(WiredLibrary, AFaultInAThreadIsSavedToTheLogAndARepeatIsCounted)
{
    const std::string path = FreshLog("fault");
    ASSERT_TRUE(Export<LogToFn>("WiredLogTo")(path.c_str())) << "test options of the block";
    const auto fault = Export<FaultFn>("WiredFaultInThread");
    ASSERT_NE(fault, nullptr);

    const DWORD first = fault();
    EXPECT_NE(first, 0xFFFFFFFEu) << "the thread ended";
    ASSERT_TRUE(FileExists(path));
    {
        ReloadedLog reloaded(path);
        ASSERT_EQ(reloaded.log.Count(), 1);
        EXPECT_EQ(reloaded.log.GetField(ReportField::ExceptionType, 0), "EAccessViolation");
        EXPECT_NE(reloaded.log.GetField(ReportField::ExceptionMessage, 0).find("ccess violation"), std::string::npos)
            << reloaded.log.GetField(ReportField::ExceptionMessage, 0);
        EXPECT_EQ(reloaded.log.GetField(ReportField::Count, 0), "1");
        EXPECT_EQ(reloaded.log.GetField(ReportField::ExceptionId, 0).size(), 4u);
        EXPECT_NE(reloaded.log.CallStackSection(0).find("*Exception Thread"), std::string::npos);
        EXPECT_NE(reloaded.xml.find("EAccessViolation"), std::string::npos);
    }

    fault(); // the same fault again: counted in the stored report, not stored twice
    ReloadedLog again(path);
    ASSERT_EQ(again.log.Count(), 1);
    EXPECT_EQ(again.log.GetField(ReportField::Count, 0), "2");
    EXPECT_EQ(again.log.GetField(ReportField::Status, 0), "New");
}

// With DropLogOfOtherVersion a log whose last report names another version of the program is
// deleted first; the same fault is then a new report there, not a repeat counted in the old log.
TEST_F(WiredLibrary, ALogOfAnotherVersionIsReplacedByTheNewReport)
{
    const std::string path = FreshLog("version");
    ASSERT_TRUE(Export<LogToFn>("WiredLogTo")(path.c_str()));
    const auto fault = Export<FaultFn>("WiredFaultInThread");
    fault();
    {
        scryer::TLogFile log(path, false);
        ASSERT_EQ(log.Count(), 1);
        log.SetField(ReportField::VersionNumber, "9.9.9.9", 0, "Version Number");
        log.SetField(ReportField::Note, "written by another version", 0, "Note");
        log.Save();
    }
    Export<CheckFn>("WiredCheckLogVersion")(TRUE);
    fault();
    Export<CheckFn>("WiredCheckLogVersion")(FALSE);
    ReloadedLog reloaded(path);
    ASSERT_EQ(reloaded.log.Count(), 1);
    EXPECT_NE(reloaded.log.GetField(ReportField::VersionNumber, 0), "9.9.9.9");
    EXPECT_EQ(reloaded.log.GetField(ReportField::Note, 0), "");
    EXPECT_EQ(reloaded.log.GetField(ReportField::Count, 0), "1");
}

volatile uint32_t g_spins = 0;

// Holds the main thread without answering its window.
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

// The call-stack rows of the exception thread: their addresses.
// The addresses of the first thread block (the reported thread's).
std::vector<uint32_t> FirstThreadAddresses(const std::string& section)
{
    std::vector<uint32_t> addresses;
    const size_t from = section.find("Thread: ID=");
    if (from == std::string::npos)
        return addresses;
    const size_t next = section.find("Thread: ID=", from + 11);
    const std::string rows = section.substr(from, next == std::string::npos ? std::string::npos : next - from);
    static const std::regex row("\\|([0-9A-F]{8})\\|");
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it)
        addresses.push_back(uint32_t(std::strtoul((*it)[1].str().c_str(), nullptr, 16)));
    return addresses;
}

HWND OpenWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "WiredFreezeWindow";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "WiredFreezeWindow", "wired freeze", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                  300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    Pump(500);
    return window;
}

TEST_F(WiredLibrary, AFrozenMainThreadIsReportedOnceThroughTheProcessingWithItsStack)
{
    const std::string path = FreshLog("freeze");
    ASSERT_TRUE(Export<LogToFn>("WiredLogTo")(path.c_str()));
    HWND window = OpenWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Export<WatchFn>("WiredWatchFreezes")(1));
    Pump(2000); // answering: nothing to report
    EXPECT_FALSE(FileExists(path));

    BlockMainThread(1600);
    Pump(3000); // the report is made while the main thread answers again
    Export<StopFn>("WiredStopWatching")();
    DestroyWindow(window);

    ASSERT_TRUE(FileExists(path));
    ReloadedLog reloaded(path);
    ASSERT_EQ(reloaded.log.Count(), 1);
    EXPECT_EQ(reloaded.log.GetField(ReportField::ExceptionType, 0), "EFrozenApplication");
    EXPECT_EQ(reloaded.log.GetField(ReportField::ExceptionMessage, 0), "The application seems to be frozen.");
    const std::string stack = reloaded.log.CallStackSection(0);
    // The first block is the main thread's. Its raising frame lies in this test program, whose code
    // the library cannot name: not listed, the block is a running thread's.
    const std::string mainThread = "|Running Thread: ID=" + std::to_string(GetCurrentThreadId()) + ";";
    EXPECT_EQ(stack.find("Thread: ID="), stack.find(mainThread) + 9) << stack;
    // The main thread was in the blocking function: its instruction is the exception's address,
    // or a return into it is on the reported stack.
    const std::string address = reloaded.log.GetField(ReportField::Address, 0);
    bool inBlock = InBlockingFunction(uint32_t(std::strtoul(address.c_str(), nullptr, 16)));
    for (uint32_t address : FirstThreadAddresses(stack))
        inBlock = inBlock || InBlockingFunction(address);
    EXPECT_TRUE(inBlock) << address << "\n" << stack;
    // The stack copied from the main thread, not the freeze thread's own.
    const std::string exceptionThread = stack.substr(0, stack.find("Calling Thread"));
    EXPECT_EQ(exceptionThread.find("FreezeThread_win.cpp"), std::string::npos) << stack;
    EXPECT_NE(reloaded.xml.find("EFrozenApplication"), std::string::npos);
}

// The freeze thread does not wait for a report in progress (the frozen thread may be the one
// waiting for it): the freeze is dropped, and nothing hangs.
TEST_F(WiredLibrary, AFreezeWhileAReportIsInProgressIsDroppedWithoutWaiting)
{
    const std::string path = FreshLog("busy");
    ASSERT_TRUE(Export<LogToFn>("WiredLogTo")(path.c_str()));
    HWND window = OpenWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Export<WatchFn>("WiredWatchFreezes")(1));
    Pump(1000);
    HANDLE holder = Export<HoldFn>("WiredHoldProcessing")(4000);
    ASSERT_NE(holder, nullptr);
    BlockMainThread(1600);
    // A freeze thread that waited for the lock would report once the holder lets go.
    Pump(3500);
    EXPECT_EQ(WaitForSingleObject(holder, 10000), DWORD(WAIT_OBJECT_0));
    CloseHandle(holder);
    Pump(1500);
    Export<StopFn>("WiredStopWatching")();
    DestroyWindow(window);
    EXPECT_FALSE(FileExists(path));
}

} // namespace
