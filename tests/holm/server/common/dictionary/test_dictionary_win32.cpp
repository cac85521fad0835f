// Dictionaries on the real system (Wine): the program's ORVFILE resource against the file beside
// it, and the change watcher handing reloads to the main thread's message loop.
#include "holm/server/common/dictionary/orvDictionary.h"
#include "holm/server/common/dictionary/orvSync.h"
#include "dictionary_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace orv;
using namespace orv::test;

namespace {

std::string Beside(const std::string& name) { return ProgramDir() + "\\" + name; }

// Replaces a file the way an installer would: a new file renamed over the old one.
void Replace(const std::string& path, const std::string& bytes)
{
    WriteFileBytes(path + ".new", bytes);
    ASSERT_TRUE(MoveFileExA((path + ".new").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// Whether another thread's sent message waits for this thread (without delivering it).
bool SentMessageWaits() { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }

// Runs the message loop until done() holds or ms pass.
bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        ProcessMessages();
        Sleep(10);
    }
    return done();
}

class SystemDictionaries : public ::testing::Test {
protected:
    void TearDown() override
    {
        TORVInterfaces::Instance().Clear();
        TORVInterfaces::Instance().OnReload = nullptr;
        for (const char* name : {"RALVTEST.orv", "WATCHED.orv", "orv_watch_other.txt"})
            DeleteFileA(Beside(name).c_str());
    }
};

} // namespace

TEST_F(SystemDictionaries, ResourceBeatsTheFileBesideTheProgram)
{
    // This program carries the system's dictionary as its resource RALVTEST.
    Replace(Beside("RALVTEST.orv"), Dictionary(24, {SampleInterface("CAD", "ARQUIVO")}));
    EXPECT_EQ(TORVSymbolDefs("RALVTEST.TXT_BANCO.TXT_BANCO", 1).IndexOf("CEP_FIM"), 4);
    try {
        TORVSymbolDefs("RALVTEST.CAD.ARQUIVO", 1);
        FAIL() << "the file was read";
    } catch (const TORVInterfaceError& e) {
        EXPECT_EQ(e.Message(), "Interface não encontrada:CAD.ARQUIVO");
    }
    TORVInterfaceItem& item = *TORVInterfaces::Instance().LastItem();
    EXPECT_TRUE(item.FromResource());
    EXPECT_FALSE(item.Watching());
}

TEST_F(SystemDictionaries, ReplacedFileReloadsOnlyWhileMessagesAreServed)
{
    const std::string path = Beside("WATCHED.orv");
    Replace(path, Dictionary(24, {SampleInterface("CAD", "A")}));
    EXPECT_EQ(TORVSymbolDefs("WATCHED.CAD.A", 1).Count(), 2);
    TORVInterfaces& cache = TORVInterfaces::Instance();
    TORVInterfaceItem& item = *cache.LastItem();
    ASSERT_TRUE(item.Watching());
    int reloads = 0;
    cache.OnReload = [&](TORVInterfaceItem& reloaded) {
        EXPECT_EQ(&reloaded, &item);
        ++reloads;
    };

    // Another file of the folder changes: the dictionary's date did not, so nothing reloads.
    WriteFileBytes(Beside("orv_watch_other.txt"), "x");
    PumpUntil([&] { return reloads > 0; }, 1000);
    EXPECT_EQ(reloads, 0);

    Sleep(50); // a later time stamp for the new file
    Replace(path, Dictionary(24, {SampleInterface("CAD", "A"), SampleInterface("CAD", "B")}));
    Sleep(700); // the watcher has noticed and waits for the main thread
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(item.InterfaceCount(), 1);
    EXPECT_TRUE(PumpUntil([&] { return reloads > 0; }, 20000)); // returns as soon as it reloads
    EXPECT_EQ(item.InterfaceCount(), 2);
    EXPECT_EQ(TORVSymbolDefs("WATCHED.CAD.B", 0).Count(), 3);
}

TEST_F(SystemDictionaries, StoppingAWatcherThatWaitsForTheMainThreadReleasesIt)
{
    const std::string path = Beside("WATCHED.orv");
    Replace(path, Dictionary(24, {SampleInterface("CAD", "A")}));
    TORVSymbolDefs("WATCHED.CAD.A", 1);
    Sleep(50);
    Replace(path, Dictionary(24, {SampleInterface("CAD", "B")}));
    // The watcher notices and blocks handing its notice over: a message sent to this thread.
    const DWORD end = GetTickCount() + 20000;
    while (!SentMessageWaits() && static_cast<LONG>(end - GetTickCount()) > 0)
        Sleep(10);
    ASSERT_TRUE(SentMessageWaits());
    // Stop serves it, so the thread ends instead of being left blocked once Stop's wait is over.
    TORVInterfaces::Instance().Clear();
    EXPECT_FALSE(SentMessageWaits()) << "the watcher still waits for the main thread";
}

TEST_F(SystemDictionaries, NamedMutexIsTakenWhileReading)
{
    Replace(Beside("WATCHED.orv"), Dictionary(24, {SampleInterface("CAD", "A")}));
    TORVSymbolDefs("WATCHED.CAD.A", 1);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "ORV_INTF_MUTEX_1.1");
    ASSERT_NE(mutex, nullptr);
    // Free between reads: another thread takes it at once.
    DWORD result = WAIT_TIMEOUT;
    std::thread([&] {
        result = WaitForSingleObject(mutex, 1000);
        if (result == WAIT_OBJECT_0)
            ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    CloseHandle(mutex);
}
