// Events across two modules that each carry the library and an options block: this program and
// events_module.dll. Each sees the other's exceptions, the exception module's subscribers first;
// a veto, a flag, a list and a password answer come back to the raising module.
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/modules/ModulePasswordEvent.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace scryer {
namespace {

// Every subscriber call is appended here in call order. The "dll:" entries in the expected logs
// come from the module through the Log callback handed to EventsModuleStart, so both modules'
// calls end up in this one list.
std::vector<std::string> g_log;

void Log(const char* text) { g_log.push_back(text); }

// A is registered before B, yet every expected log lists B before A, so within each module the
// last-registered subscriber is expected to run first.
TScryerLogHandler g_a, g_b;

// Resolves an export of the loaded module by name and casts it to the function-pointer type T by
// way of void*. A name the module does not export gives a null pointer, which the callers then
// call.
template <class T> T Export(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Set once in SetUpTestSuite and shared by every test of the suite.
HMODULE g_module = nullptr;

// Leaves the flag untouched, so when a test sees it cleared, the clearing can only have come from
// a subscriber in the module.
void GlobalFlag(const TScryerExceptionRecord&, bool&) { g_log.push_back("exe:global"); }
void GlobalAction(const TScryerExceptionRecord&, int32_t action, bool& execute)
{
    g_log.push_back("exe:global " + std::to_string(action) + " " + std::to_string(execute));
}

void Subscribe(TScryerLogHandler& handler, const std::string& name)
{
    handler.ExceptionNotify = [name](const TScryerExceptionRecord&, bool&) { g_log.push_back("exe:" + name); };
    handler.ExceptionAction = [name](const TScryerExceptionRecord&, int32_t action, bool& execute) {
        g_log.push_back("exe:" + name + " " + std::to_string(action) + " " + std::to_string(execute));
    };
    // Only B adds a file, so this program contributes exactly one entry, "exe-file", to the
    // attached-files list.
    handler.AttachedFilesRequest = [name](const TScryerExceptionRecord&, std::vector<std::string>& files) {
        if (name == "B")
            files.push_back("exe-file");
    };
}

// noinline keeps a real function body, so the address lies inside this program's code. The tests
// use it as an address outside the module; it is cut to 32 bits like the record's address field.
__attribute__((noinline)) uint32_t ProgramAddress() { return uint32_t(uintptr_t(&ProgramAddress)); }

// Clears the log after installing the record, so each raise starts from an empty trace.
void SetException(uint32_t address, const char* message = "raised in the program")
{
    TScryerExceptionRecord record;
    record.address = address;
    record.message = message;
    SetCurrentExceptionRecord(record);
    g_log.clear();
}

class EventsAcrossModulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Events are started before any subscriber registers and before the module loads. The
        // module's start must return 1. A failing ASSERT here leaves only SetUpTestSuite, not the
        // suite.
        StartScryerEvents();
        Subscribe(g_a, "A");
        Subscribe(g_b, "B");
        RegisterScryerLogHandler(&g_a);
        RegisterScryerLogHandler(&g_b);
        ScryerGlobalHandlers().ExceptionNotify = GlobalFlag;
        ScryerGlobalHandlers().ExceptionAction = GlobalAction;
        g_module = LoadLibraryA("events_module.dll");
        ASSERT_NE(g_module, nullptr);
        ASSERT_EQ(Export<int (*)(void (*)(const char*))>(g_module, "EventsModuleStart")(Log), 1);
    }
    // Drops the current record so no test raises with the exception of the test before it.
    void TearDown() override { ClearCurrentExceptionRecord(); }
    static uint32_t ModuleAddress() { return Export<uint32_t (*)()>(g_module, "EventsModuleAddress")(); }
};

TEST_F(EventsAcrossModulesTest, AnExceptionInTheLibraryReachesItsSubscribersFirst)
{
    // The address lies in the module, so its subscribers (B, A, then its global) run before this
    // program's own.
    SetException(ModuleAddress());
    bool flag = true;
    RaiseExceptionNotify(flag);
    EXPECT_EQ(g_log, (std::vector<std::string>{"dll:B raised in the program", "dll:A raised in the program",
                                               "dll:global", "exe:B", "exe:A", "exe:global"}));
    EXPECT_FALSE(flag) << "the library's subscriber cleared the flag";
}

TEST_F(EventsAcrossModulesTest, TheLibrarysExceptionInTheProgramReachesTheProgramFirst)
{
    g_log.clear();
    const auto raise = Export<int (*)(uint32_t)>(g_module, "EventsModuleRaiseNotify");
    // The module raises with an address in this program: this program's subscribers run first,
    // then the module's. The message seen is the module's own record text, and the test expects 0
    // back.
    EXPECT_EQ(raise(ProgramAddress()), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"exe:B", "exe:A", "exe:global", "dll:B raised in the library",
                                               "dll:A raised in the library", "dll:global"}));
    // Its own exception reaches only its own subscribers.
    g_log.clear();
    EXPECT_EQ(raise(ModuleAddress()), 0);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"dll:B raised in the library", "dll:A raised in the library", "dll:global"}));
}

TEST_F(EventsAcrossModulesTest, ExceptionsOfThisProgramOrOfModulesWithoutTheLibraryStayHere)
{
    const uint32_t addresses[] = {ProgramAddress(),
                                  uint32_t(uintptr_t(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep")))};
    for (uint32_t address : addresses) {
        SetException(address);
        bool flag = true;
        RaiseExceptionNotify(flag);
        EXPECT_EQ(g_log, (std::vector<std::string>{"exe:B", "exe:A", "exe:global"})) << std::hex << address;
        EXPECT_TRUE(flag);
    }
}

TEST_F(EventsAcrossModulesTest, TheLibrarysVetoStopsTheEmailOnly)
{
    struct Case {
        int32_t action;
        bool sent;
        std::vector<std::string> log;
    } cases[] = {
        {4, false, {"dll:B 4 1", "dll:A 4 0", "dll:global 4 0", "exe:B 4 0", "exe:A 4 0", "exe:global 4 0"}},
        {6, true, {"dll:B 6 1", "dll:A 6 1", "dll:global 6 1", "exe:B 6 1", "exe:A 6 1", "exe:global 6 1"}},
    };
    // Action 4: the module's B sees execute 1 and clears it, and every later subscriber in both
    // modules logs 0, so the veto crosses back to this program and the caller. Action 6: nobody
    // clears it.
    for (const Case& c : cases) {
        SetException(ModuleAddress());
        bool execute = true;
        RaiseExceptionAction(c.action, execute);
        bool sent = false;
        // Whether the e-mail goes is decided only by execute as it comes back from the event.
        if (execute)
            sent = true; // the delivery step the action announces
        EXPECT_EQ(sent, c.sent) << c.action;
        EXPECT_EQ(g_log, c.log) << c.action;
    }
}

TEST_F(EventsAcrossModulesTest, FilesAddedInTheLibraryReachTheProgramsList)
{
    SetException(ModuleAddress());
    std::vector<std::string> files{"report.slf"};
    RaiseAttachedFilesRequest(files);
    // The module's file is appended before this program's, matching the module-first order of the
    // other events.
    EXPECT_EQ(files, (std::vector<std::string>{"report.slf", "dll-file", "exe-file"}));
}

TEST_F(EventsAcrossModulesTest, TheLibrarysPasswordAnswerIsCutToItsBuffer)
{
    SetException(ModuleAddress());
    // The module's handle, cut to 32 bits, names the module asked. The test expects exactly 255
    // 'x' characters back.
    const auto answer = AskModulePasswordEvent(uint32_t(uintptr_t(g_module)), "old", &CurrentExceptionRecord());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::string(255, 'x'));
}

} // namespace
} // namespace scryer
