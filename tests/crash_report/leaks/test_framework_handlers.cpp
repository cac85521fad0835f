// The framework handler replacements: the application hook points in front of the framework's
// handler and message display, and the end of a catch reported as a handled exception (this test
// wraps __cxa_end_catch as a module with the library does).
#include "crash_report/engine/FrameworkHandlers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

extern "C" void __real___cxa_end_catch();
extern "C" void __wrap___cxa_end_catch()
{
    scryer::ReportHandledCatch();
    __real___cxa_end_catch();
}

namespace scryer {
namespace {

// The library's answer and what it saw.
uint8_t g_answer = 1;
int g_managed = 0;
uint8_t g_mode = 0;
bool g_posted = false;
uint8_t CountingManager(const void*, uint32_t, uint8_t mode, uint32_t)
{
    ++g_managed;
    g_mode = mode;
    return g_answer;
}

// The framework: its handler shows the message through the hooked display.
struct Framework {
    int handled = 0, shown = 0;
    int32_t insideSeen = 0;
    static void Show(void* self, const std::exception&) { ++static_cast<Framework*>(self)->shown; }
    static void Handle(void* self, const std::exception& e)
    {
        auto* f = static_cast<Framework*>(self);
        ++f->handled;
        f->insideSeen = InsideApplicationHandler();
        ApplicationShowExceptionHook(e, {Show, self});
    }
};

class ApplicationHooks : public ::testing::Test {
protected:
    ApplicationHooks()
    {
        g_managed = 0;
        g_posted = false;
        SetFrameworkExceptionManager(CountingManager);
        SetPostedProcedureQuery([] { return g_posted; });
    }
    ~ApplicationHooks() override
    {
        SetFrameworkExceptionManager(nullptr);
        SetPostedProcedureQuery(nullptr);
    }
};

TEST_F(ApplicationHooks, TheLibrarySeesTheExceptionOnceAndTheFrameworkOnlyWhenLeftToIt)
{
    const struct {
        uint8_t answer;
        bool posted;
        int managed, handled, shown;
    } cases[] = {
        {0, false, 1, 0, 0}, // handled by the library: no message box of the program's own
        {1, false, 1, 1, 1}, // left to the program: its handler and box run, the box reports nothing more
        {0, true, 0, 1, 1},  // a posted procedure is set: the library stays out
    };
    for (const auto& c : cases) {
        g_answer = c.answer;
        g_posted = c.posted;
        g_managed = 0;
        Framework framework;
        ApplicationHandleExceptionHook(std::runtime_error("boom"), {Framework::Handle, &framework});
        EXPECT_EQ(g_managed, c.managed) << int(c.answer) << c.posted;
        EXPECT_EQ(framework.handled, c.handled);
        EXPECT_EQ(framework.shown, c.shown);
        if (c.handled) {
            EXPECT_EQ(framework.insideSeen, -1);
        }
        EXPECT_EQ(InsideApplicationHandler(), 0);
    }
    EXPECT_EQ(g_mode, 1);
}

TEST_F(ApplicationHooks, TheDisplayAloneReportsWhenCalledOutsideTheHandler)
{
    for (uint8_t answer : {uint8_t(0), uint8_t(1)}) {
        g_answer = answer;
        g_managed = 0;
        Framework framework;
        ApplicationShowExceptionHook(std::runtime_error("shown"), {Framework::Show, &framework});
        EXPECT_EQ(g_managed, 1);
        EXPECT_EQ(framework.shown, answer == 0 ? 0 : 1);
    }
}

TEST_F(ApplicationHooks, APreviousHandlerThatThrowsStillClearsTheFlag)
{
    g_answer = 1;
    EXPECT_THROW(ApplicationHandleExceptionHook(
                     std::runtime_error("x"),
                     {[](void*, const std::exception&) { throw std::logic_error("handler"); }, nullptr}),
                 std::logic_error);
    EXPECT_EQ(InsideApplicationHandler(), 0);
}

// The end of a catch.
struct Caught {
    std::vector<std::string> types;
    HandlingOptionSet options = HandlingOption::ReportHandledExceptions;
    bool initialized = true, inside = false, alreadyReported = false;
};
Caught* g_caught = nullptr;

class HandledCatches : public ::testing::Test {
protected:
    HandledCatches()
    {
        g_caught = &caught;
        HandledCatchHooks hooks;
        hooks.libraryInitialized = [] { return g_caught->initialized; };
        hooks.handlingOptions = [] { return g_caught->options; };
        hooks.markThreadReported = [] { return !g_caught->alreadyReported; };
        hooks.insideLibrary = [] { return g_caught->inside; };
        hooks.dispatch = [](const HandledCatch& c) {
            g_caught->types.push_back(c.type ? c.type->name() : "?");
            if (c.type && *c.type == typeid(std::out_of_range)) {
                EXPECT_STREQ(static_cast<const std::out_of_range*>(c.object)->what(), "range");
            }
        };
        SetHandledCatchHooks(hooks);
    }
    ~HandledCatches() override { SetHandledCatchHooks({}); }
    Caught caught;
};

[[gnu::noinline]] void Throw() { throw std::out_of_range("range"); }

[[gnu::noinline]] void CatchAndRethrow()
{
    try {
        Throw();
    } catch (...) {
        throw;
    }
}

TEST_F(HandledCatches, ACatchThatEndsNormallyIsReportedOnce)
{
    try {
        Throw();
    } catch (...) {
    }
    EXPECT_EQ(caught.types, std::vector<std::string>{typeid(std::out_of_range).name()});
}

TEST_F(HandledCatches, ARethrowIsReportedWhereItIsFinallyCaught)
{
    try {
        CatchAndRethrow();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(caught.types.size(), 1u);
}

TEST_F(HandledCatches, NothingIsReportedWhenTheModuleDoesNotAskOrCannot)
{
    const HandlingOptionSet reported = HandlingOption::ReportHandledExceptions;
    const struct {
        HandlingOptionSet options;
        bool initialized, inside, alreadyReported;
    } cases[] = {
        {{}, true, false, false},        // without ReportHandledExceptions
        {reported, false, false, false}, // the library is not initialised
        {reported, true, true, false},   // a catch inside the library's processing
        {reported, true, false, true},   // this thread already reported
    };
    for (const auto& c : cases) {
        caught.options = c.options;
        caught.initialized = c.initialized;
        caught.inside = c.inside;
        caught.alreadyReported = c.alreadyReported;
        try {
            Throw();
        } catch (...) {
        }
        EXPECT_TRUE(caught.types.empty()) << c.options.Bits() << c.initialized << c.inside << c.alreadyReported;
    }
}

} // namespace
} // namespace scryer
