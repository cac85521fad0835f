// The module's exports called as the application server calls them: ordinal 19 through the
// register-convention thunk, with counting fake contexts (test build ralvento_test.dll).
#include "outside/appserver/orvAppServer.h"
#include "outside/appserver/orvServiceModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace orv;

namespace {

// Counts references from 1 and refuses every interface, so a test can check that the module
// released each reference it took.
class CountingContext : public IUnknown {
public:
    std::atomic<long> refs{1};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

struct Contexts {
    CountingContext c[3];
    // True when all three contexts are back at their starting count of 1.
    bool Balanced() const { return c[0].refs == 1 && c[1].refs == 1 && c[2].refs == 1; }
};

class EntryTest : public ::testing::Test {
protected:
    static inline ServiceModule* module = nullptr;
    // One module is loaded for the whole suite. The thread tests share it, each thread with its
    // own contexts.
    static void SetUpTestSuite() { module = new ServiceModule(ServerProgramFolder() + "ralvento_test.dll"); }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    Contexts ctx;
    // Calls with a fresh buffer; checks the stack and the references every time.
    ServiceModule::Result Call(const char* method)
    {
        auto result = module->Call(method, &ctx.c[0], &ctx.c[1], &ctx.c[2]);
        // A nonzero stackLeft or an unbalanced count fails the test with the method name attached.
        EXPECT_EQ(result.stackLeft, 0) << method;
        EXPECT_TRUE(ctx.Balanced()) << method;
        return result;
    }
    static std::string LogFolder() { return ServerProgramFolder() + "CallStackLog\\"; }
    static bool FolderExists(const std::string& path)
    {
        const DWORD a = GetFileAttributesA(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    // Deletes only the .txt logs and then the folder. RemoveDirectoryA fails and leaves the folder
    // if anything else remains in it.
    static void RemoveLogFolder()
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((LogFolder() + "*.txt").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((LogFolder() + found.cFileName).c_str());
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(LogFolder().c_str());
    }
};

} // namespace

TEST_F(EntryTest, ResultsAndTexts)
{
    struct Case {
        const char* method;
        int32_t code;
        std::string text;
    };
    // Method names match in any case, and an unknown or empty name is named in the text, the empty
    // one leaving two spaces. SET_COMMA comes before REQUIRE_POINT so that the second call runs
    // after what the first one changed.
    const Case cases[] = {
        {"TEST.NOPE", 100, "Implementação do método TEST.NOPE não encontrada"},
        {"", 100, "Implementação do método  não encontrada"},
        {"test.echo_slots", 0, ""},
        {"Test.Fail_Short", 100, "falha interna"},
        {"TEST.THROW_INT", 100, "Erro de SO desconhecido"},
        {"TEST.SET_COMMA", 0, ""},
        {"TEST.REQUIRE_POINT", 0, ""}, // every call sets the decimal point again
    };
    for (const auto& c : cases) {
        const auto result = Call(c.method);
        EXPECT_EQ(result.code, c.code) << c.method;
        EXPECT_EQ(result.text, c.text) << c.method;
    }
}

TEST_F(EntryTest, AnAccessViolationInsideAMethodIsAFailedCall)
{
    // In the method's own code, and inside a run-time function the method calls.
    const std::pair<const char*, const char*> cases[] = {{"TEST.ACCESS_VIOLATION", "Write of address 00000010"},
                                                         {"TEST.RUNTIME_FAULT", "Read of address 00000010"}};
    for (const auto& [method, what] : cases)
        for (int round = 0; round < 3; ++round) {
            const auto result = Call(method);
            EXPECT_EQ(result.code, 100) << method;
            EXPECT_EQ(result.text.rfind("Access violation at address ", 0), 0u) << result.text;
            EXPECT_NE(result.text.find(what), std::string::npos) << result.text;
        }
    EXPECT_EQ(Call("TEST.ECHO_SLOTS").code, 0); // the module still works
}

TEST_F(EntryTest, FaultsOnSeveralThreadsAtOnceKeepTheirOwnTexts)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            Contexts own;
            for (int i = 0; i < 200; ++i) {
                // Neighbouring threads start on opposite parities, so writes and reads fault at
                // the same moment, and any text that lands on the wrong thread is counted.
                const bool write = (i + t) % 2 == 0;
                const auto r = module->Call(write ? "TEST.ACCESS_VIOLATION" : "TEST.RUNTIME_FAULT", &own.c[0],
                                            &own.c[1], &own.c[2]);
                const char* what = write ? "Write of address 00000010" : "Read of address 00000010";
                if (r.code != 100 || r.stackLeft != 0 || r.text.find(what) == std::string::npos)
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(EntryTest, AFaultInsideTheCrashLibrarysGuardStaysThereAndBridgedFaultsAreExternal)
{
    // A fault caught inside the method ends the call with code 0.
    EXPECT_EQ(Call("TEST.GUARDED_FAULT").code, 0);
    const auto family = Call("TEST.FAULT_FAMILY");
    EXPECT_EQ(family.code, 100);
    EXPECT_EQ(family.text, "EAccessViolation externa");
    EXPECT_EQ(Call("TEST.ACCESS_VIOLATION").code, 100); // outside a guard the bridge still converts
}

TEST_F(EntryTest, LongTextsAreCutToTheBufferAndNilBuffersAreLeftAlone)
{
    // One byte past the declared size holds a Z that must survive the cut.
    std::vector<char> buffer(kOrvErrorBufferSize + 1, 'Z');
    int32_t stackLeft = -1;
    EXPECT_EQ(module->CallRaw("TEST.FAIL_LONG", &ctx.c[0], &ctx.c[1], &ctx.c[2], buffer.data(), &stackLeft), 100);
    EXPECT_EQ(stackLeft, 0);
    // The text is cut to 10239 letters and a terminating zero. The letters cycle from a to z, so
    // index 27 holds b.
    EXPECT_EQ(std::strlen(buffer.data()), 10239u);
    for (size_t i = 0; i < 10239; ++i)
        ASSERT_EQ(buffer[i], static_cast<char>('a' + i % 26)) << i;
    EXPECT_EQ(buffer[kOrvErrorBufferSize], 'Z'); // guard byte

    // With no buffer the call still fails with 100 and writes no text.
    EXPECT_EQ(module->CallRaw("TEST.FAIL_LONG", &ctx.c[0], &ctx.c[1], &ctx.c[2], nullptr, &stackLeft), 100);
    EXPECT_EQ(stackLeft, 0);

    buffer.assign(buffer.size(), 'Z');
    EXPECT_EQ(module->CallRaw(nullptr, &ctx.c[0], &ctx.c[1], &ctx.c[2], buffer.data(), &stackLeft), 100);
    EXPECT_EQ(buffer[0], 0); // cleared, but no text without a method name
    // The byte after the cleared one still holds Z, so nothing beyond the first byte was written.
    EXPECT_EQ(buffer[1], 'Z');
    EXPECT_TRUE(ctx.Balanced());
}

TEST_F(EntryTest, NestedCallsKeepTheirContextsAndOnlyTheOutermostGetsACallStackCode)
{
    RemoveLogFolder();
    // The outer method puts externa and a colon in front of the inner method's text.
    auto result = Call("TEST.NESTED");
    EXPECT_EQ(result.code, 100);
    EXPECT_EQ(result.text, "externa: falha interna"); // inactive provider: no code, no folder
    EXPECT_FALSE(FolderExists(LogFolder()));

    ASSERT_EQ(Call("TEST.PROVIDER_ON").code, 0);
    result = Call("TEST.NESTED");
    // The provider is turned off before the checks, so a failed assertion cannot leave it on for
    // later tests.
    Call("TEST.PROVIDER_OFF");
    const std::string prefix = "externa: falha interna\r\nCod. ";
    ASSERT_EQ(result.text.rfind(prefix, 0), 0u) << result.text;
    const std::string stamp = result.text.substr(prefix.size());
    EXPECT_GE(stamp.size(), 16u);
    std::ifstream log(LogFolder() + stamp + ".txt", std::ios::binary);
    std::stringstream content;
    content << log.rdbuf();
    EXPECT_EQ(content.str(), "frame 1\r\nframe 2\r\n");
    // The log is closed before RemoveLogFolder so the file is not held open while it is deleted.
    log.close();
    RemoveLogFolder();
}

TEST_F(EntryTest, EightThreadsCallAtOnceWithTheirOwnContexts)
{
    // Each thread gets its own contexts, so every thread's counts can be checked after the join.
    std::vector<Contexts> perThread(8);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (auto& own : perThread)
        threads.emplace_back([&own, &failures] {
            for (int i = 0; i < 1000; ++i) {
                // Alternating the case of the name checks that lookup ignores case while threads
                // call at once.
                const auto r =
                    module->Call(i % 2 ? "TEST.ECHO_SLOTS" : "test.echo_slots", &own.c[0], &own.c[1], &own.c[2]);
                if (r.code != 0 || r.stackLeft != 0)
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    for (const auto& own : perThread)
        EXPECT_TRUE(own.Balanced());
}

TEST_F(EntryTest, ShutdownWithNilArgumentsDoesNothingAndBalancesTheStack)
{
    // Shutdown returns 0, and the module keeps answering calls afterwards.
    EXPECT_EQ(module->Shutdown(), 0);
    EXPECT_EQ(Call("TEST.ECHO_SLOTS").code, 0);
}
