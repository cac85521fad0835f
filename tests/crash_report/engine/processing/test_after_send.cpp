// What the processing does around its send stage without a program of its own: the automatic-crash
// rule over the times it keeps, ending the program through its program end; and the page a web
// framework's response leaves for the report.
#include "crash_report/delivery/AutoCrash.h"
#include "crash_report/engine/AutoCrashStage.h"
#include "crash_report/engine/LastHtmlPage.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/WebErrorPage.h"
#include "tests/crash_report/ui/pages/GzipMember.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scryer;

namespace {

struct RecordingEnd : IProgramEnd {
    std::vector<std::string> calls;
    void Terminate() override { calls.push_back("terminate"); }
    void Restart() override { calls.push_back("restart"); }
};

} // namespace

// Three processings within the minute: the third ends or restarts the program; the same processing
// kept twice counts once; the rule starts over after acting.
TEST(AutoCrashStage, TheCountedExceptionEndsTheProgram)
{
    for (uint8_t action : {uint8_t(1), uint8_t(2)}) {
        RecordingEnd end;
        SetProgramEnd(&end);
        RecordedExceptionTimes().Clear();
        TScryerModuleOptions options;
        options.SetAutoCrashAction(action);
        options.SetAutoCrashCount(3);
        options.SetAutoCrashWindowMinutes(1);
        const double second = 1.0 / 86400;
        for (int i = 0; i < 3; ++i) {
            CurrentProcessing().ExceptionTime = 45000 + i * second;
            RecordExceptionForAutoCrash(options);
            RecordExceptionForAutoCrash(options); // the processing and its send stage both keep it
            ApplyAutoCrashRule(options);
            EXPECT_EQ(end.calls.size(), i == 2 ? 1u : 0u) << i;
        }
        EXPECT_EQ(end.calls, std::vector<std::string>{action == 1 ? "terminate" : "restart"});
        EXPECT_TRUE(RecordedExceptionTimes().Times().empty());
        SetProgramEnd(nullptr);
    }
    CurrentProcessing() = ProcessingState{};
}

TEST(LastHtmlPage, FrameworkResponsesLeaveTheProgramsPageUnpacked)
{
    const std::string page = "<html>Saldo 12,50</html>";
    const std::string packed = pagestest::GzipMember(page);
    KeepWebFrameworkResponse("text/html; charset=utf-8", packed);
    EXPECT_EQ(LastHtmlPage(), page);
    KeepWebFrameworkResponse("image/png", "\x89PNG");
    EXPECT_EQ(LastHtmlPage(), page) << "not a page";
    // The library's own error page is not the program's.
    const std::string ownPage = GenerateHTML("report", false, "", "Error occurred");
    KeepWebFrameworkResponse("text/html", ownPage);
    EXPECT_EQ(LastHtmlPage(), page);
    KeepWebFrameworkResponse("text/html", "<p>next</p>");
    EXPECT_EQ(LastHtmlPage(), "<p>next</p>");
}
