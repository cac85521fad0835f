// The library's events within one module and through its exports: subscriber order, the
// exports' copy-in/copy-out of flags, lists and the password, the record switch, and the version
// rule for calling another module.
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ThreadSlot.h"
#include "crash_report/capture/DialogThread.h"
#include "crash_report/events/ScryerEventExports.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/modules/ModulePasswordRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace scryer {
namespace {

// Collects the order in which subscribers run: each handler and global function appends its name,
// and the tests compare this vector against the expected sequence. SetUp clears it, and so does
// every case that checks it.
std::vector<std::string> g_trace;

// One global function serves all three flag events, so the trace shows only "global" for whichever
// of them is raised.
void GlobalFlag(const TScryerExceptionRecord&, bool&) { g_trace.push_back("global"); }
void GlobalAction(const TScryerExceptionRecord&, int32_t action, bool&)
{
    // The action code goes into the trace so the tests can see that it reaches the global handler,
    // e.g. "global 4".
    g_trace.push_back("global " + std::to_string(action));
}
void GlobalList(const TScryerExceptionRecord&, std::vector<std::string>& list)
{
    g_trace.push_back("global");
    list.push_back("global");
}
void GlobalPassword(const TScryerExceptionRecord&, std::string& password)
{
    g_trace.push_back("global");
    // Appending rather than replacing lets the password test read the call order from the result:
    // "in" becomes "in-B-A-global".
    password += "-global";
}

// Each test starts and ends with no global handlers and no current exception record. Handlers are
// owned by handlers_ through unique_ptr, so the address handed to the registry stays fixed while
// the vector grows, and TearDown unregisters each one before the fixture and its handlers are
// destroyed.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace.clear();
        ScryerGlobalHandlers() = TScryerGlobalHandlers{};
        ClearCurrentExceptionRecord();
    }
    void TearDown() override
    {
        for (TScryerLogHandler* handler : registered_)
            UnregisterScryerLogHandler(handler);
        ScryerGlobalHandlers() = TScryerGlobalHandlers{};
        ClearCurrentExceptionRecord();
    }
    // A handler object whose every method records its name (and the list and password ones add it).
    TScryerLogHandler& Handler(const std::string& name)
    {
        // Heap allocation keeps the object where the registry's raw pointer expects it after
        // handlers_ reallocates.
        auto handler = std::make_unique<TScryerLogHandler>();
        // The name is captured by value, so each lambda stays valid after Handler returns and
        // traces its own handler's name.
        auto flag = [name](const TScryerExceptionRecord&, bool&) { g_trace.push_back(name); };
        auto action = [name](const TScryerExceptionRecord&, int32_t code, bool&) {
            g_trace.push_back(name + " " + std::to_string(code));
        };
        auto list = [name](const TScryerExceptionRecord&, std::vector<std::string>& entries) {
            g_trace.push_back(name);
            entries.push_back(name);
        };
        // The chained assignment gives the three flag events one lambda; the two action-code
        // events and the three list events are shared the same way below.
        handler->ExceptionNotify = handler->HandledExceptionNotify = handler->CustomButtonClick = flag;
        handler->ExceptionAction = handler->ExceptionError = action;
        handler->CustomDataRequest = handler->AttachedFilesRequest = handler->CustomWebFieldsRequest = list;
        handler->PasswordRequest = [name](const TScryerExceptionRecord&, std::string& password) {
            g_trace.push_back(name);
            password += "-" + name;
        };
        handlers_.push_back(std::move(handler));
        RegisterScryerLogHandler(handlers_.back().get());
        registered_.push_back(handlers_.back().get());
        // A reference to the registered object is returned, so a test can replace one method
        // afterwards and later raises use the replacement, as the tests from UnsetMethods on do.
        return *handlers_.back();
    }
    void AllGlobals()
    {
        TScryerGlobalHandlers& global = ScryerGlobalHandlers();
        global.ExceptionNotify = global.HandledExceptionNotify = global.CustomButtonClick = GlobalFlag;
        global.ExceptionAction = global.ExceptionError = GlobalAction;
        global.CustomDataRequest = global.AttachedFilesRequest = global.CustomWebFieldsRequest = GlobalList;
        global.PasswordRequest = GlobalPassword;
    }

    // handlers_ owns the objects; registered_ lists the pointers TearDown unregisters, including
    // one a test has already unregistered.
    std::vector<std::unique_ptr<TScryerLogHandler>> handlers_;
    std::vector<TScryerLogHandler*> registered_;
};

// Handler A is registered before B and the globals are set last, so every event is expected to run
// B, then A, then the global function.
TEST_F(EventsTest, EveryEventReachesTheListLastToFirstThenTheGlobalHandler)
{
    Handler("A");
    Handler("B");
    AllGlobals();
    using Raise = std::vector<std::string> (*)();
    // raise returns what the event leaves behind: the list for list events, the password as one
    // entry, and an empty vector for the flag events.
    struct Case {
        const char* name;
        Raise raise;
        std::vector<std::string> trace, result;
    } cases[] = {
        {"exception notify",
         [] {
             bool f = true;
             RaiseExceptionNotify(f);
             return std::vector<std::string>{};
         },
         {"B", "A", "global"},
         {}},
        {"handled notify",
         [] {
             bool f = true;
             RaiseHandledExceptionNotify(f);
             return std::vector<std::string>{};
         },
         {"B", "A", "global"},
         {}},
        {"action",
         [] {
             bool f = true;
             RaiseExceptionAction(4, f);
             return std::vector<std::string>{};
         },
         {"B 4", "A 4", "global 4"},
         {}},
        {"error",
         [] {
             bool f = false;
             RaiseExceptionError(7, f);
             return std::vector<std::string>{};
         },
         {"B 7", "A 7", "global 7"},
         {}},
        {"custom data",
         [] {
             std::vector<std::string> l{"x"};
             // The caller's entries stay in front: {"x"} grows to {"x", "B", "A", "global"}.
             RaiseCustomDataRequest(l);
             return l;
         },
         {"B", "A", "global"},
         {"x", "B", "A", "global"}},
        {"attached files",
         [] {
             std::vector<std::string> l;
             RaiseAttachedFilesRequest(l);
             return l;
         },
         {"B", "A", "global"},
         {"B", "A", "global"}},
        {"web fields",
         [] {
             std::vector<std::string> l;
             RaiseCustomWebFieldsRequest(l);
             return l;
         },
         {"B", "A", "global"},
         {"B", "A", "global"}},
        {"button",
         [] {
             bool f = false;
             RaiseCustomButtonClick(f);
             return std::vector<std::string>{};
         },
         {"B", "A", "global"},
         {}},
        {"password",
         [] {
             std::string p = "in";
             RunPasswordSubscribers(p);
             return std::vector<std::string>{p};
         },
         {"B", "A", "global"},
         {"in-B-A-global"}},
    };
    // The trace is cleared per case, so each comparison covers only that case's event.
    for (const Case& c : cases) {
        g_trace.clear();
        EXPECT_EQ(c.raise(), c.result) << c.name;
        EXPECT_EQ(g_trace, c.trace) << c.name;
    }
}

// A handler whose method is null is passed over while the others still run; once A is
// unregistered, only B answers the next event.
TEST_F(EventsTest, UnsetMethodsAndUnregisteredHandlersAreSkipped)
{
    TScryerLogHandler& a = Handler("A");
    Handler("B");
    a.ExceptionNotify = nullptr;
    bool flag = false;
    RaiseExceptionNotify(flag);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B"}));
    UnregisterScryerLogHandler(&a);
    RegisterScryerLogHandler(handlers_[1].get()); // a second registration adds nothing
    g_trace.clear();
    RaiseCustomButtonClick(flag);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B"}));
}

TEST_F(EventsTest, FlagExportsCopyTheCallersFlagInAndTheSubscribersOut)
{
    TScryerLogHandler& handler = Handler("A");
    std::vector<bool> seen;
    // Records the flag as it arrives and flips it, so the value copied back is the negation of the
    // input.
    auto invert = [&](const TScryerExceptionRecord&, bool& flag) {
        seen.push_back(flag);
        flag = !flag;
    };
    auto veto = [&](const TScryerExceptionRecord&, int32_t action, bool& flag) {
        seen.push_back(flag);
        if (action == 4)
            flag = false;
    };
    handler.ExceptionNotify = handler.HandledExceptionNotify = handler.CustomButtonClick = invert;
    handler.ExceptionAction = handler.ExceptionError = veto;
    TScryerExceptionRecord record;
    struct Case {
        const char* name;
        // All four flag exports share this signature (record pointer and uint8_t pointer), so one
        // pointer type holds them.
        decltype(&ScryerLog_ExceptionNotifyEvent) call;
        uint8_t in, out;
    } flags[] = {
        {"notify", ScryerLog_ExceptionNotifyEvent, 1, 0},
        {"notify", ScryerLog_ExceptionNotifyEvent, 0, 1},
        {"handled", ScryerLog_HandledExceptionNotifyEvent, 1, 0},
        {"button", ScryerLog_CustomButtonClickEvent, 0, 1},
    };
    for (const Case& c : flags) {
        seen.clear();
        uint8_t value = c.in;
        // The uint8_t goes in as a bool and the subscriber's bool comes back into value: an input
        // of 1 is seen as {true} and written back as 0.
        c.call(&record, &value);
        EXPECT_EQ(value, c.out) << c.name;
        EXPECT_EQ(seen, std::vector<bool>{c.in != 0}) << c.name;
    }
    uint8_t execute = 1;
    ScryerLog_ExceptionActionNotifyEvent(&record, 4, &execute); // vetoed: before e-mail
    EXPECT_EQ(execute, 0);
    execute = 1;
    // Only code 4 is vetoed, so with 6 the flag stays 1.
    ScryerLog_ExceptionActionNotifyEvent(&record, 6, &execute);
    EXPECT_EQ(execute, 1);
    uint8_t retry = 0;
    // The veto only clears a flag for code 4; code 5 leaves retry at its incoming 0.
    ScryerLog_ExceptionErrorNotifyEvent(&record, 5, &retry);
    EXPECT_EQ(retry, 0);
    ScryerLog_ExceptionNotifyEvent(&record, nullptr); // no flag: nothing breaks
}

TEST_F(EventsTest, ListExportsFillTheModulesCopyAndGiveItBack)
{
    // The subscriber records how many entries it received, which shows whether the list passed in
    // is the caller's.
    Handler("A").AttachedFilesRequest = [](const TScryerExceptionRecord&, std::vector<std::string>& files) {
        g_trace.push_back(std::to_string(files.size()));
        files.push_back("dump.bin");
    };
    TScryerExceptionRecord record;
    std::vector<std::string> callers{"report.slf", "shot.png"};
    const ScryerStringList table = StringListTable(callers);
    // The table wraps the caller's vector; after the event, callers also holds the subscriber's
    // "dump.bin", so the result is written back through the table.
    ScryerLog_AttachedFilesRequestEvent(&record, &table);
    EXPECT_EQ(callers, (std::vector<std::string>{"report.slf", "shot.png", "dump.bin"}));
    // The module's list is cleared for each call: nothing stays from the previous one.
    std::vector<std::string> second;
    // With an empty caller list the subscriber sees 0 entries; together with the first call this
    // gives the trace {"2", "0"}.
    const ScryerStringList empty = StringListTable(second);
    ScryerLog_AttachedFilesRequestEvent(&record, &empty);
    EXPECT_EQ(second, (std::vector<std::string>{"dump.bin"}));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"2", "0"}));
    // A null list pointer is passed; the test only requires the call to return.
    ScryerLog_CustomWebFieldsRequestEvent(&record, nullptr);
}

TEST_F(EventsTest, ExportsRunWithTheCallersRecordAndRestoreTheirOwn)
{
    TScryerExceptionRecord own;
    own.address = 0x1111;
    own.message = "own message";
    SetCurrentExceptionRecord(own);
    TScryerExceptionRecord seen;
    std::string seenMessage;
    TScryerLogHandler& handler = Handler("A");
    handler.ExceptionNotify = [&](const TScryerExceptionRecord& record, bool&) {
        seen = record;
        seenMessage = record.message ? record.message : "";
        // The subscriber throws; the test goes on after the export returns and checks that the
        // module's own record has been put back.
        throw std::runtime_error("a subscriber fails");
    };
    int object = 0;
    struct Case {
        uint32_t objectModule;
        const void* expected;
    } cases[] = {{RunningModuleHandle(), &object}, {RunningModuleHandle() + 0x10000, nullptr}};
    for (const Case& c : cases) {
        TScryerExceptionRecord caller;
        caller.address = 0x2222;
        caller.threadId = 77;
        caller.object = &object;
        caller.objectModule = c.objectModule;
        // className is a fixed array filled by strcpy, while message is a pointer; both reach the
        // subscriber.
        std::strcpy(caller.className, "EAccessViolation");
        caller.message = "caller's message";
        uint8_t flag = 1;
        ScryerLog_ExceptionNotifyEvent(&caller, &flag);
        EXPECT_EQ(seen.address, 0x2222u);
        EXPECT_EQ(seen.threadId, 77u);
        EXPECT_STREQ(seen.className, "EAccessViolation");
        EXPECT_EQ(seenMessage, "caller's message");
        EXPECT_EQ(seen.object, c.expected) << "an object of another module is not used here";
        EXPECT_EQ(CurrentExceptionRecord().address, 0x1111u);
        EXPECT_STREQ(CurrentExceptionRecord().message, "own message");
    }
}

TEST_F(EventsTest, AShorterCallersRecordLeavesTheRestEmpty)
{
    TScryerExceptionRecord seen;
    Handler("A").HandledExceptionNotify = [&](const TScryerExceptionRecord& record, bool&) { seen = record; };
    TScryerExceptionRecord caller;
    caller.address = 0x3333;
    caller.threadId = 9;
    // size ends where threadId begins, so only the fields before it are taken: address arrives as
    // 0x3333 and threadId stays 0 although the caller set 9.
    caller.size = offsetof(TScryerExceptionRecord, threadId);
    uint8_t flag = 0;
    ScryerLog_HandledExceptionNotifyEvent(&caller, &flag);
    EXPECT_EQ(seen.address, 0x3333u);
    EXPECT_EQ(seen.threadId, 0u);
}

TEST_F(EventsTest, PasswordExportsCutTheAnswerInsideTheBuffer)
{
    std::string incoming;
    // The subscriber always answers 300 characters, more than any buffer here holds, so every case
    // tests the cut.
    Handler("A").PasswordRequest = [&](const TScryerExceptionRecord&, std::string& password) {
        incoming = password;
        password = std::string(300, 'p');
    };
    struct Case {
        int32_t maxLength;
        size_t expected;
    } cases[] = {{255, 255}, {10, 10}, {400, 255}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        // The buffer holds maxLength + 1 bytes (at most 256), between canaries.
        const size_t size = size_t(std::min(std::max(c.maxLength, 0), 255)) + 1;
        // 16 '#' bytes on each side of the buffer must survive the call unchanged.
        std::vector<char> memory(size + 32, '#');
        char* buffer = memory.data() + 16;
        // Copies "old" with its terminator as far as it fits, and the last byte is then zeroed, so
        // a 1-byte buffer holds "" and an 11-byte one holds "old".
        std::memcpy(buffer, "old", std::min<size_t>(4, size));
        buffer[size - 1] = '\0';
        TScryerExceptionRecord record;
        // Only the maxLength 10 case goes through the Ex export, which also takes a record.
        if (c.maxLength == 10)
            ScryerLog_PasswordRequestEventEx(&record, buffer, c.maxLength);
        else
            ScryerLog_PasswordRequestEvent(buffer, c.maxLength);
        EXPECT_EQ(std::strlen(buffer), c.expected) << c.maxLength;
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(memory[i], '#') << "before, at max " << c.maxLength;
            EXPECT_EQ(memory[16 + size + i], '#') << "after, at max " << c.maxLength;
        }
        // The subscriber receives the buffer's old content as it fits: "" when size is 1, "old"
        // otherwise.
        EXPECT_EQ(incoming, std::string("old").substr(0, size - 1));
    }
}

TEST_F(EventsTest, OtherModulesDataAsksThisModulesPasswordSubscribers)
{
    Handler("A").PasswordRequest = [](const TScryerExceptionRecord&, std::string& password) { password = "secret"; };
    StartScryerEvents();
    TScryerModuleInfo record;
    const PasswordRequest other = ModulePasswordRequest(RunningModuleHandle() + 0x10000);
    // For another module's handle the request goes to this module's subscribers and returns their
    // answer.
    EXPECT_EQ(other(record), std::optional<std::string>("secret"));
    // This module's own data is answered through its export only.
    const PasswordRequest own = ModulePasswordRequest(RunningModuleHandle());
    EXPECT_EQ(own(record), std::nullopt);
}

TEST_F(EventsTest, SubscribersRunInTheProcessingThread)
{
    uint32_t ranOn = 0;
    Handler("A").ExceptionNotify = [&](const TScryerExceptionRecord&, bool& flag) {
        ranOn = CurrentThreadNumber();
        flag = false;
    };
    const uint32_t processing = CurrentThreadNumber();
    // The processing thread is set to the test's own thread; the raise then comes from a second
    // thread.
    SetProcessingThread(processing);
    std::atomic<bool> done{false};
    bool flag = true;
    std::thread raiser([&] {
        RaiseExceptionNotify(flag);
        done = true;
    });
    // The main thread calls RunPostedHandler until the raiser finishes; the subscriber is expected
    // to have run here, with its false still reaching the raiser's flag.
    while (!done)
        RunPostedHandler();
    raiser.join();
    // Set back to 0 before the checks, so no later test runs with a processing thread set.
    SetProcessingThread(0);
    EXPECT_EQ(ranOn, processing);
    EXPECT_FALSE(flag);
}

TEST(EventExportRuleTest, OnlyAnotherModuleOfACompatibleVersionIsCalled)
{
    struct Case {
        uint32_t module;
        uint16_t version;
        bool applies;
    } cases[] = {{0x2000, 5999, false}, {0x2000, 6000, true},  {0x2000, 6050, true},  {0x2000, 6100, true},
                 {0x2000, 6101, false}, {0x2000, 5900, false}, {0x1000, 6014, false}, {0, 6014, false}};
    for (const Case& c : cases)
        EXPECT_EQ(EventExportApplies(c.module, 0x1000, c.version), c.applies) << c.module << " " << c.version;
}

} // namespace
} // namespace scryer
