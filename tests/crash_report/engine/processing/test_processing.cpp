// The central processing driven end to end over a process of the test's own (a program and a
// library that carry options, a module that carries none, four other threads): which options and
// filters it takes, the stages and events it calls and in which order, what each is handed (the
// report text of the log stage above all), the exception ID, the threads it holds, the program's
// end and the result.
#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/ProcessException.h"
#include "crash_report/engine/ProcessingHost.h"
#include "crash_report/engine/ProcessingRules.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportTextStore.h"
#include "holm/server/common/runtime/orvSysErrors.h"
#include "tests/crash_report/capture/stacks/FakeAddressSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace scryer {
namespace {

// Module bases with kModuleSize 0x10000. kInLibrary (0x10001234) therefore lies inside the
// library's range 0x10000000–0x1000FFFF, and kInPlain lies inside the module without options.
constexpr uint32_t kProgram = 0x00400000;
constexpr uint32_t kLibrary = 0x10000000;
constexpr uint32_t kPlain = 0x20000000; // carries no options
constexpr uint32_t kModuleSize = 0x10000;
constexpr uint32_t kInLibrary = kLibrary + 0x1234;
constexpr uint32_t kInPlain = kPlain + 0x1234;

// Threads: the main thread, one of the program's thread objects, a thread the system started, the
// raising thread and the thread that processes.
constexpr uint32_t kMainThread = 100;
// Handles are the id + 1, so a traced "hold 101 201" means the main thread and the thread object
// were held.
constexpr uint32_t kObjectThread = 200;
constexpr uint32_t kSystemThread = 300;
constexpr uint32_t kRaisingThread = 400;
// The processing runs on a thread other than the raising one. CurrentThreadId returns this value,
// and the raising thread 400 is what params_ names.
constexpr uint32_t kProcessingThread = 500;

// What the stages, the events and the process were asked, in order.
std::vector<std::string> g_trace;
// The report text SaveLog received; tests search it for rows and compare it with the processing's
// own copy.
std::string g_loggedReport;
std::string g_updatedReport;
// The file name of the module whose options reached the log stage. It stays empty when no stage
// ran.
std::string g_loggedModule;
std::string g_page;
// ShowDialog decrements it on each show and clears the dialog style only once it was 0 or less.
// For example, 2 gives three shows: 2→1, 1→0, then 0 ends it.
int g_dialogAsksAgain = 0; // shows after which the dialog is still not done
std::string g_dialogAdds;  // what the dialog adds to the report (the e-mail row, the request)
std::string g_stepsAdd;    // what the steps-to-reproduce request adds
bool g_duplicate = false;
// Written into the exception event's flag; false makes the processing stop right after the event.
bool g_continue = true; // what the exception event answers
// SaveLog throws after recording its call and report, so the trace and g_loggedReport still show
// the failed stage was reached.
bool g_failInLog = false;
std::vector<std::string> g_customData;
std::vector<std::string> g_debuggerLines;

void Trace(const std::string& step) { g_trace.push_back(step); }

void DropLog(const TScryerModuleOptions&) { Trace("drop log of another version"); }
// Records the options' module and the full report before any failure, so a test can check both
// even when the stage throws.
void SaveLog(const TScryerModuleOptions& options, const std::string& report)
{
    Trace("log");
    g_loggedModule = options.ModuleName();
    g_loggedReport = report;
    if (g_failInLog)
        throw orv::EConvertError("the log stage failed");
}
bool g_dialogFails = false;
void UpdateLog(const TScryerModuleOptions&, const std::string& report)
{
    Trace("update log");
    g_updatedReport = report;
}
// Traces the dialog style in force when the dialog is shown and appends g_dialogAdds to the
// processing's report text. A failure is thrown before the style is cleared, so when a failed
// dialog is not shown again, that comes from the processing itself.
void ShowDialog(const TScryerModuleOptions&)
{
    Trace("dialog " + std::to_string(CurrentProcessing().CurrentDialogStyle));
    CurrentProcessing().ReportText += g_dialogAdds;
    if (g_dialogFails)
        throw orv::Exception("no window station");
    if (g_dialogAsksAgain-- <= 0)
        CurrentProcessing().CurrentDialogStyle = 0;
}
void AskSteps(const TScryerModuleOptions&)
{
    Trace("steps to reproduce");
    CurrentProcessing().ReportText += g_stepsAdd;
}
// The trace tells a background send from a foreground one; the tests on background delivery rely
// on that.
void Send(const TScryerModuleOptions&, bool background) { Trace(background ? "send in background" : "send"); }
bool WritePage(const std::string& page)
{
    Trace("web page");
    g_page = page;
    return true;
}
// The traced ID lets tests recompute it. " counted" marks calls whose raise argument is true. The
// answer is whatever g_duplicate holds.
bool IsDuplicate(const TScryerModuleOptions&, const std::string& id, bool raise)
{
    Trace("duplicate? " + id + (raise ? " counted" : ""));
    return g_duplicate;
}

// Turns the program's end into trace entries; End() reads them back.
struct Ends : IProgramEnd {
    void Terminate() override { Trace("terminate"); }
    void Restart() override { Trace("restart"); }
} g_ends;

// The test's bytes behind the dispatcher's record and context pointers.
struct TestRecord {
    // Only ReadException reads these, as the dispatcher's record; kind and data reach the report
    // inputs unchanged.
    bool accessViolation = false;
    uint32_t kind = 0, data = 0;
};

// The process's records as one processing opens them (it owns what it opens).
class OpenedRecords final : public IModuleRecords {
public:
    // Keeps a reference only, so the TestProcess that owns records_ must outlive every processing
    // that opens it.
    explicit OpenedRecords(IModuleRecords& records) : records_(records) {}
    TScryerModuleInfo* Record(uint32_t handle) override { return records_.Record(handle); }
    std::string FileName(uint32_t handle) override { return records_.FileName(handle); }

private:
    IModuleRecords& records_;
};

class TestProcess final : public IProcessingHost {
public:
    // The program and the library carry options; plain.dll carries none. Five thread records are
    // added, and only the object thread gets a non-null threadObject, which marks it as one of the
    // program's thread objects.
    TestProcess()
    {
        Add(kProgram, "C:\\Apps\\Brisavel.exe", "Brisavel", true);
        Add(kLibrary, "C:\\Apps\\Ralvento.dll", "Server module", true);
        Add(kPlain, "C:\\Apps\\plain.dll", "", false);
        for (uint32_t id : {kMainThread, kObjectThread, kSystemThread, kRaisingThread, kProcessingThread}) {
            TScryerThreadRecord* record = threads_.AppendThreadRecord();
            record->threadId = id;
            record->handle = id + 1; // live handles: the id + 1
            if (id == kObjectThread)
                record->threadObject = &threads_;
        }
    }

    // Dereferences without a check, so it may only be used for a module that still carries options
    // (not after DropOptions).
    TScryerModuleOptions& Options(uint32_t module) { return *records_.Record(module)->options; }
    void DropOptions(uint32_t module) { records_.Record(module)->options.reset(); }
    // Looks the record up by id; only ids added in the constructor may be passed.
    const TScryerThreadRecord& Thread(uint32_t id) { return *threads_.Items(size_t(threads_.IndexOfThreadId(id))); }

    bool console = false;
    bool web = false;
    std::string lastPage;
    double startTime = 0;
    EnvironmentInputs environmentInputs;

    uint32_t MainModule() override { return kProgram; }
    bool ConsoleProgram() override { return console; }
    bool WebProgram() override { return web; }
    std::string LastHtmlPage() override { return lastPage; }
    double StartTime() override { return startTime; }
    // True only for a known module whose record still holds options; an address in no module gives
    // a null record and false.
    bool CarriesOptions(uint32_t module) override
    {
        const TScryerModuleInfo* record = records_.Record(module);
        return record && record->options;
    }
    // Three modules of unreadable code.
    std::unique_ptr<IAddressSpace> OpenAddressSpace() override
    {
        // Maps all three modules at their bases with kModuleSize each.
        auto memory = std::make_unique<testing::FakeAddressSpace>();
        for (uint32_t module : {kProgram, kLibrary, kPlain})
            memory->Map(module, kModuleSize, false, module);
        return memory;
    }
    std::unique_ptr<IModuleRecords> OpenModuleRecords() override { return std::make_unique<OpenedRecords>(records_); }
    uint32_t CurrentThreadId() override { return kProcessingThread; }
    uint32_t MainThreadId() override { return kMainThread; }
    TScryerThreadsList* TrackedThreads() override { return &threads_; }
    // Records which thread was asked for and then fails, so no other thread's stack enters the
    // report; the trace alone shows whose stacks were read.
    bool CopyThreadStack(const TScryerThreadRecord& thread, ThreadStackCopy& copy) override
    {
        Trace("copy stack of " + std::to_string(thread.threadId));
        copy.threadId = thread.threadId;
        return false;
    }
    // Sets holding_, so ReleaseThreads traces only after a hold. Tests use the "release threads"
    // entry to tell whether anything was held.
    void HoldThreads(const std::vector<uint32_t>& handles) override
    {
        std::string step = "hold";
        for (uint32_t handle : handles)
            step += " " + std::to_string(handle);
        Trace(step);
        holding_ = true;
    }
    void ReleaseThreads() override
    {
        if (holding_)
            Trace("release threads");
        holding_ = false;
    }
    // Either pointer may be null. A null record leaves the defaults in place, and a non-null
    // context is read as the test's ReportRegisters.
    ExceptionFacts ReadException(const void* record, const void* context) override
    {
        ExceptionFacts facts;
        if (const auto* test = static_cast<const TestRecord*>(record)) {
            facts.accessViolation = test->accessViolation;
            facts.accessKind = test->kind;
            facts.dataAddress = test->data;
        }
        if (context)
            facts.registers = *static_cast<const ReportRegisters*>(context);
        return facts;
    }
    // Keeps the inputs for later assertions. The computer name TESTBOX lets tests tell a full
    // report, which holds it, from a page of the message alone.
    EnvironmentValues Environment(const EnvironmentInputs& inputs) override
    {
        environmentInputs = inputs;
        EnvironmentValues values;
        values.computerName = "TESTBOX";
        values.type = inputs.className;
        values.message = inputs.message;
        return values;
    }
    // Traced only, so the lists' stage shows in the order checks while the lists stay empty.
    void FillLists(TScryerModulesList&, TScryerProcessesList&) override { Trace("lists"); }
    bool CaptureScreenshot(SendOptionSet) override
    {
        Trace("screenshot");
        return true;
    }
    void SaveScreenshot(SendOptionSet) override { Trace("save screenshot"); }
    void ReleaseScreenshot() override { Trace("release screenshot"); }
    void RestoreMainWindow() override { Trace("restore main window"); }

private:
    void Add(uint32_t handle, const std::string& file, const std::string& description, bool options)
    {
        // A module given no options keeps a null options pointer, which CarriesOptions reports as
        // false.
        TScryerModuleInfo& record = records_.Add(handle, file);
        record.description = description;
        if (options)
            record.options = std::make_unique<TScryerModuleOptions>();
    }

    testing::FakeModuleRecords records_;
    TScryerThreadsList threads_;
    bool holding_ = false;
};

// Standard output as written: the system may have turned line ends into CR LF.
std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

struct Raise {
    const void* object = nullptr;
    // A language exception is reported at its call, so tests expect kInLibrary, 5 bytes before
    // this value, as the exception address.
    uint32_t address = kInLibrary + 5; // the return address of the throw
    bool language = true;
    uint8_t mode = kModeHook;
    uint32_t module = 0;
    uint8_t outputKind = kOutputByProgram;
    bool handled = false;
};

// Filter with class, handling choice and action; the other fields keep their defaults until a test
// sets them.
TScryerExceptionFilter Filter(const char* cls, uint8_t handling, uint8_t action = 0)
{
    TScryerExceptionFilter filter;
    filter.ExceptionClass = cls;
    filter.HandlingChoice = handling;
    filter.Action = action;
    return filter;
}

class Processing : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // Resets every global the suite touched, so later tests and suites see no stages, subscriber,
    // program end or receivers.
    void TearDown() override
    {
        SetFailureOutputReceivers(nullptr);
        UnregisterScryerLogHandler(&handler_);
        SetProgramEnd(nullptr);
        SetProcessingStages(ProcessingStages{});
        ClearTerminateRequest();
        CurrentProcessing() = ProcessingState{};
    }

    // A new process, every stage and subscriber in place, nothing recorded yet.
    void Fresh()
    {
        g_trace.clear();
        g_loggedReport.clear();
        g_updatedReport.clear();
        g_loggedModule.clear();
        g_page.clear();
        g_dialogAsksAgain = 0;
        g_dialogFails = false;
        g_dialogAdds.clear();
        g_stepsAdd.clear();
        g_duplicate = false;
        g_continue = true;
        g_failInLog = false;
        g_customData.clear();
        g_debuggerLines.clear();
        CurrentProcessing() = ProcessingState{};
        ClearTerminateRequest();
        ProcessingStages stages;
        stages.dropLogOfOtherVersion = DropLog;
        stages.saveReportToLog = SaveLog;
        stages.updateReportInLog = UpdateLog;
        stages.showExceptionDialog = ShowDialog;
        stages.askStepsToReproduce = AskSteps;
        stages.sendReport = Send;
        stages.writeWebErrorOutput = WritePage;
        stages.reportIsDuplicate = IsDuplicate;
        SetProcessingStages(stages);
        SetProgramEnd(&g_ends);
        // Unregistering before re-registering keeps handler_ from being subscribed twice when
        // Fresh runs again inside a test.
        UnregisterScryerLogHandler(&handler_);
        handler_ = TScryerLogHandler{};
        handler_.ExceptionNotify = [](const TScryerExceptionRecord&, bool& flag) {
            Trace("exception event");
            flag = g_continue;
        };
        handler_.HandledExceptionNotify = [](const TScryerExceptionRecord&, bool&) {
            Trace("handled exception event");
        };
        handler_.ExceptionAction = [](const TScryerExceptionRecord&, int32_t action, bool&) {
            Trace("action " + std::to_string(action));
        };
        handler_.CustomDataRequest = [](const TScryerExceptionRecord&, std::vector<std::string>& lines) {
            Trace("custom data");
            lines.insert(lines.end(), g_customData.begin(), g_customData.end());
        };
        RegisterScryerLogHandler(&handler_);
        receivers_.DebuggerLine = [](const std::string& line) { g_debuggerLines.push_back(line); };
        // Every failure message box is answered "No", and no developer is present, so failure
        // output goes only to DebuggerLine.
        receivers_.MessageBox = [](const std::string&, const std::string&, uint32_t) { return kAnswerNo; };
        receivers_.DeveloperPresent = [] { return false; };
        SetFailureOutputReceivers(&receivers_);
        // A new process per Fresh, so options dropped or changed in one case do not reach the
        // next.
        process_ = std::make_unique<TestProcess>();
        // Both modules: a report logged, nothing shown or sent, no thread held, the library's own
        // options for an exception in the library, no automatic end.
        for (uint32_t module : {kProgram, kLibrary}) {
            TScryerModuleOptions& options = process_->Options(module);
            options.SetDialogStyle(0);
            // The baseline handling bits are 0x50. The tests add low bits to hold threads (0x51
            // the program's, 0x53 without the main one, 0x54 the system's, 0x55 all), 0x08 to take
            // the program's options, and 0x80 to give kNotHandled.
            options.SetHandlingOptions(HandlingOptionSet::FromBits(0x50));
            // 0x20 alone: the tests expect no module and process lists, since 0x10 adds those.
            options.SetReportSections(ReportSectionSet::FromBits(0x20));
            options.SetSendOptions(SendOptionSet::FromBits(0));
            options.SetStackOptions(StackOptionSet::FromBits(0));
            options.SetAutoCrashAction(0);
            options.SetTerminateAction(0);
        }
    }

    // The library's options; the default raise lies in the library, so these are the ones taken.
    TScryerModuleOptions& Library() { return process_->Options(kLibrary); }

    // params_ is rebuilt on every call. The raising thread is always kRaisingThread, and the
    // focused control is a TEdit showing "12345", which must reach the report inputs. A null
    // raise.object means error_ is raised.
    uint8_t Process(const Raise& raise = Raise{}, const TScryerStackList* stack = nullptr, const void* record = nullptr,
                    const void* context = nullptr)
    {
        params_ = TExceptNotifyParams{};
        params_.handled = raise.handled;
        params_.threadId = kRaisingThread;
        params_.stackList = stack;
        params_.record = record;
        params_.context = context;
        params_.focusedClass = "TEdit";
        params_.focusedText = "12345";
        return ProcessException(*process_, raise.object ? raise.object : &error_, raise.address, raise.language,
                                raise.mode, raise.module, raise.outputKind, params_);
    }

    // Counts exact matches only, so "exception event" never counts "handled exception event".
    size_t Count(const std::string& step) const { return size_t(std::count(g_trace.begin(), g_trace.end(), step)); }
    bool Has(const std::string& step) const { return Count(step) > 0; }
    // What came of the program: "terminate", "restart" or "".
    std::string End() const { return Has("terminate") ? "terminate" : Has("restart") ? "restart" : ""; }

    std::unique_ptr<TestProcess> process_;
    TExceptNotifyParams params_;
    TScryerLogHandler handler_;
    FailureOutputReceivers receivers_;
    // The default exception raised when a Raise names no object; its message is what
    // LastExceptionMessage must keep.
    const orv::EConvertError error_{"'x' is not a valid integer"};
};

using Steps = std::vector<std::string>;

TEST_F(Processing, EveryStageInItsOrderWhenTheDialogShowsAndTheReportIsSent)
{
    TScryerModuleOptions& options = Library();
    options.SetDialogStyle(3);       // the detailed dialog
    options.SetMailDelivery(1);      // sent by mail
    options.SetSendOptions(SendOptionSet::FromBits(0x10));    // with a screenshot
    options.SetReportSections(ReportSectionSet::FromBits(0x34)); // the lists, and no log of another version
    options.SetHandlingOptions(HandlingOptionSet::FromBits(0x51));
    options.SetStackOptions(StackOptionSet::FromBits(0x04)); // the stacks of the program's threads
    ASSERT_EQ(Process(), kHandled);
    // The ID is read back after the run; the duplicate check must have been given exactly this
    // text.
    const std::string id = CurrentProcessing().ExceptionIdText;
    // Stacks are copied (stack bit 0x04) and threads held (0x51) before the lists and the
    // duplicate check. The event precedes the screenshot and custom data. Actions 0 and 1 surround
    // the dialog, and the screenshot is saved and released before sending. The threads are
    // released last.
    EXPECT_EQ(g_trace,
              (Steps{"copy stack of 100", "copy stack of 200", "hold 101 201", "lists", "duplicate? " + id + " counted",
                     "restore main window", "exception event", "screenshot", "custom data",
                     "drop log of another version", "log", "action 0", "dialog 3", "action 1", "steps to reproduce",
                     "save screenshot", "release screenshot", "send", "release threads"}));
    EXPECT_EQ(g_loggedModule, "C:\\Apps\\Ralvento.dll");
    EXPECT_EQ(CurrentProcessing().ProcessedExceptionCount, 1);
    EXPECT_EQ(CurrentProcessing().LastExceptionMessage, "'x' is not a valid integer");
    // The working copy of the options is cleared when the processing ends.
    EXPECT_EQ(CurrentProcessing().WorkingOptions, nullptr) << "the working copy lives as long as its processing";
    // The stage counter is back at 0 once processing returns.
    EXPECT_EQ(ProcessingStage().load(), 0);
}

TEST_F(Processing, TheOptionsOfTheModuleThatRaisedElseTheGivenModuleElseTheProgram)
{
    struct Case {
        const char* what;
        uint32_t address, module;
        uint16_t libraryHandling;
        bool anyOptions;
        uint8_t result;
        const char* logged;
    };
    // Raises here are not language exceptions. Handling 0x58 makes the library defer to the
    // program's options. The address 0x7000 lies in no module, so the program's options are used
    // even though kPlain is given. With no options anywhere the result is kNotHandled and nothing
    // is logged.
    const Case cases[] = {
        {"the library raised", kInLibrary, 0, 0x50, true, kHandled, "C:\\Apps\\Ralvento.dll"},
        {"the library asks for the program's options", kInLibrary, 0, 0x58, true, kHandled, "C:\\Apps\\Brisavel.exe"},
        {"a module without options, the library given", kInPlain, kLibrary, 0x50, true, kHandled,
         "C:\\Apps\\Ralvento.dll"},
        {"a module without options, none given", kInPlain, 0, 0x50, true, kHandled, "C:\\Apps\\Brisavel.exe"},
        {"an address in no module", 0x7000, kPlain, 0x50, true, kHandled, "C:\\Apps\\Brisavel.exe"},
        {"no module with options at all", kInPlain, kPlain, 0x50, false, kNotHandled, ""},
    };
    for (const Case& c : cases) {
        Fresh();
        Library().SetHandlingOptions(HandlingOptionSet::FromBits(c.libraryHandling));
        if (!c.anyOptions) {
            process_->DropOptions(kProgram);
            process_->DropOptions(kLibrary);
        }
        Raise raise;
        raise.address = c.address;
        raise.language = false;
        raise.module = c.module;
        EXPECT_EQ(Process(raise), c.result) << c.what;
        EXPECT_EQ(g_loggedModule, c.logged) << c.what;
        // With no module carrying options, no stage, event or process call may run at all.
        if (!c.anyOptions) {
            EXPECT_EQ(g_trace, Steps{}) << c.what << ": nothing is called";
        }
    }
}

TEST_F(Processing, FiltersAndHandlingOptionsDecideTheResultAndTheProgramsEnd)
{
    // A filter for handled exceptions only.
    auto forHandled = [](TScryerExceptionFilter filter) {
        // KindCondition 1 restricts the filter to handled exceptions; an unhandled raise passes it
        // by.
        filter.KindCondition = 1;
        return filter;
    };
    // Handling 0 reports nothing but counts as handled; handling 1 leaves the exception to the
    // program's own handling (kNotHandled).
    const TScryerExceptionFilter silent = Filter("EConvertError", 0), passOn = Filter("EConvertError", 1);
    // EReadError does not match. The lowercase "exception" filter then matches before passOn, and
    // the case expects its silent, handled outcome, so matching is expected to take an ancestor
    // class regardless of case.
    const std::vector<TScryerExceptionFilter> firstMatches = {Filter("EReadError", 1), Filter("exception", 0), passOn};
    struct Case {
        const char* what;
        std::vector<TScryerExceptionFilter> filters;
        uint16_t handling;
        uint8_t mode;
        bool handled;
        uint8_t programEnds; // what the program asks for from its exception event
        uint8_t result;
        const char* outcome; // "report" or "silent", and how the program ends
    };
    // Filter actions 1 and 2 end the program only when a report was made; an entry point's report
    // (kModeEntryPoint) consults no filter and ends nothing.
    const Case cases[] = {
        {"no filter", {}, 0x50, kModeHook, false, 0, kHandled, "report"},
        {"handling 0: handled silently", {silent}, 0x50, kModeHook, false, 0, kHandled, "silent"},
        {"handling 1: the program's own handling", {passOn}, 0x50, kModeHook, false, 0, kNotHandled, "silent"},
        {"a filter on an ancestor", {Filter("Exception", 2)}, 0x50, kModeHook, false, 0, kHandled, "report"},
        {"the first that matches", firstMatches, 0x50, kModeHook, false, 0, kHandled, "silent"},
        {"an entry point's report consults none", {silent}, 0x50, kModeEntryPoint, false, 0, kHandled, "report"},
        {"for handled ones: an unhandled one", {forHandled(silent)}, 0x50, kModeHook, false, 0, kHandled, "report"},
        {"for handled ones: a handled one", {forHandled(passOn)}, 0x50, kModeHook, true, 0, kNotHandled, "silent"},
        {"HandlingOptions 0x80", {}, 0xD0, kModeHook, false, 0, kNotHandled, "report"},
        {"filter action 1", {Filter("EConvertError", 2, 1)}, 0x50, kModeHook, false, 0, kHandled, "report, terminate"},
        {"filter action 2", {Filter("EConvertError", 2, 2)}, 0x50, kModeHook, false, 0, kHandled, "report, restart"},
        {"no action without a report", {Filter("EConvertError", 0, 1)}, 0x50, kModeHook, false, 0, kHandled, "silent"},
        {"the program asks to end", {}, 0x50, kModeHook, false, 1, kHandled, "report, terminate"},
        {"the program asks to restart", {}, 0x50, kModeHook, false, 2, kHandled, "report, restart"},
        {"an entry point's report ends nothing", {}, 0x50, kModeEntryPoint, false, 1, kHandled, "report"},
    };
    for (const Case& c : cases) {
        Fresh();
        for (const TScryerExceptionFilter& filter : c.filters)
            Library().Filters().Add(filter);
        Library().SetHandlingOptions(HandlingOptionSet::FromBits(c.handling));
        // A non-zero programEnds replaces the exception event with one that asks for that end
        // instead of setting the flag.
        if (const uint8_t action = c.programEnds)
            handler_.ExceptionNotify = [action](const TScryerExceptionRecord&, bool&) {
                Trace("exception event");
                SetTerminateRequest(action);
            };
        Raise raise;
        raise.mode = c.mode;
        raise.handled = c.handled;
        EXPECT_EQ(Process(raise), c.result) << c.what;
        // A report means the log stage ran and exactly one of the two exception events was raised.
        const bool reported = Has("log") && Count("handled exception event") + Count("exception event") == 1;
        EXPECT_EQ(std::string(reported ? "report" : "silent") + (End().empty() ? "" : ", " + End()), c.outcome)
            << c.what;
    }

    // Filters switched off: the one that would silence it is not consulted.
    Fresh();
    // The silencing filter is present, but UseFilters 0 keeps it from being consulted, so the
    // report is still logged.
    Library().Filters().Add(silent);
    Library().SetUseFilters(0);
    EXPECT_EQ(Process(), kHandled);
    EXPECT_TRUE(Has("log"));
}

TEST_F(Processing, WhereTheReportIsShown)
{
    const orv::EConvertError plain("conversion failed");
    struct Case {
        const char* what;
        uint8_t outputKind;
        bool console, web;    // the program's kind (a CGI program is both)
        uint8_t dialogChoice; // of the filter: 0 none, 3 the send dialog, 4 the detailed dialog
        int asksAgain;
        Steps shown;
        bool reshown;
    };
    // Dialog choice 3 shows style 2 and choice 4 shows style 3, which also asks for the steps to
    // reproduce. Shows stop after eight even when the dialog keeps asking. A console program
    // prints the report instead, and a web program or web output writes a page instead of any
    // dialog.
    const Case cases[] = {
        {"a dialog shown once", kOutputByProgram, false, false, 3, 0, {"dialog 2"}, false},
        {"the detailed dialog asks for the steps to reproduce",
         kOutputByProgram,
         false,
         false,
         4,
         0,
         {"dialog 3", "steps to reproduce"},
         false},
        {"shown again while it asks", kOutputByProgram, false, false, 3, 2, {"dialog 2", "dialog 2", "dialog 2"}, true},
        {"at most eight times", kOutputByProgram, false, false, 3, 100, Steps(8, "dialog 2"), true},
        {"a console program writes the report", kOutputByProgram, true, false, 3, 0, {}, false},
        {"a web output writes a page of the report", kOutputWeb, false, false, 3, 0, {"web page"}, false},
        {"a web output without a dialog writes a page of the message",
         kOutputWeb,
         false,
         false,
         0,
         0,
         {"web page"},
         false},
        {"a CGI program writes a page, not the plain report", kOutputByProgram, true, true, 4, 0, {"web page"}, false},
        {"a web program without a dialog writes a page of the message",
         kOutputByProgram,
         false,
         true,
         0,
         0,
         {"web page"},
         false},
        {"a web program shows no dialog, not even asked by the filter",
         kOutputByProgram,
         false,
         true,
         3,
         0,
         {"web page"},
         false},
        {"a console output asked for by a window program: its dialog",
         kOutputConsole,
         false,
         false,
         3,
         0,
         {"dialog 2"},
         false},
        {"no dialog", kOutputByProgram, false, false, 0, 0, {}, false},
    };
    for (const Case& c : cases) {
        Fresh();
        process_->console = c.console;
        process_->web = c.web;
        auto filter = Filter("EConvertError", 2);
        filter.DialogChoice = c.dialogChoice;
        Library().Filters().Add(filter);
        // Sets how many more shows the dialog asks for; 100 runs into the eight-show cap.
        g_dialogAsksAgain = c.asksAgain;
        Raise raise;
        raise.object = &plain;
        raise.outputKind = c.outputKind;
        ::testing::internal::CaptureStdout();
        // Standard output is captured around the processing, so what a console program writes can
        // be compared with the logged report.
        EXPECT_EQ(Process(raise), kHandled) << c.what;
        const std::string out = ::testing::internal::GetCapturedStdout();
        Steps shown;
        for (const std::string& step : g_trace)
            if (step.rfind("dialog", 0) == 0 || step == "web page" || step == "steps to reproduce")
                shown.push_back(step);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(CurrentProcessing().DialogReshown, c.reshown) << c.what;
        // A web output, or a program that is web by kind, takes the page. Only a console program
        // that is not web prints, so a CGI program (both) writes a page.
        const bool web = c.outputKind == kOutputWeb || (c.outputKind == kOutputByProgram && c.web);
        const bool console = !web && c.console;
        // The console text is the report followed by CR LF; CRs are stripped on both sides before
        // comparing.
        EXPECT_EQ(WithoutCarriageReturns(out), WithoutCarriageReturns(console ? g_loggedReport + "\r\n" : ""))
            << c.what;
        if (web) {
            EXPECT_NE(g_page.find("conversion failed"), std::string::npos) << c.what;
            // The page carries the full report (with TESTBOX) only when a dialog was chosen;
            // otherwise it carries the message alone.
            EXPECT_EQ(g_page.find("TESTBOX") != std::string::npos, c.dialogChoice != 0)
                << c.what << ": the page holds the report, or the message alone";
        }
        EXPECT_TRUE(Has("log")) << c.what;
    }
}

TEST_F(Processing, AMinimisedMainWindowComesBackOnlyWhereSomethingIsShownOnIt)
{
    struct Case {
        const char* what;
        bool console, web;
        uint8_t outputKind, dialogStyle;
        bool restored;
    };
    // The window comes back for a window program's dialog and for a console program. It stays
    // hidden for a web program or web output, which answers its client, and when nothing is shown.
    const Case cases[] = {
        {"a window program with a dialog", false, false, kOutputByProgram, 2, true},
        {"a window program without one", false, false, kOutputByProgram, 0, false},
        {"a console program writes to its console", true, false, kOutputByProgram, 2, true},
        {"a CGI program answers its client", true, true, kOutputByProgram, 2, false},
        {"an ISAPI extension answers its client", false, true, kOutputByProgram, 2, false},
        {"a web output asked for", false, false, kOutputWeb, 2, false},
    };
    for (const Case& c : cases) {
        Fresh();
        process_->console = c.console;
        process_->web = c.web;
        Library().SetDialogStyle(c.dialogStyle);
        Raise raise;
        raise.outputKind = c.outputKind;
        ::testing::internal::CaptureStdout();
        // The captured output is read and dropped so the capture is ended before the next case.
        EXPECT_EQ(Process(raise), kHandled) << c.what;
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(Has("restore main window"), c.restored) << c.what;
    }
}

TEST_F(Processing, AWebProgramsLastPageIsKeptForTheDelivery)
{
    for (const bool web : {true, false}) {
        Fresh();
        process_->web = web;
        process_->lastPage = "<html>the order form</html>";
        Library().SetDialogStyle(0);
        EXPECT_EQ(Process(), kHandled);
        // The last HTML page is kept only for a web program; for the other kind it stays empty
        // even though the host has one.
        EXPECT_EQ(CurrentProcessing().LastHtmlPage, web ? "<html>the order form</html>" : "") << web;
    }
}

TEST_F(Processing, ADialogThatFailsIsAWarningAndEachExceptionStartsWithoutOne)
{
    // A warning left from before (a delivery that failed) is not this exception's.
    ReportLibraryWarning(eeEmailSMTPError, "the mail host did not answer");
    // The warning left before this exception must be cleared when processing starts.
    EXPECT_EQ(Process(), kHandled);
    EXPECT_EQ(LastWarningCode(), eeNone);
    EXPECT_EQ(LastWarningText(), "");

    Fresh();
    Library().SetDialogStyle(2);
    g_dialogFails = true;
    EXPECT_EQ(Process(), kHandled);
    // A dialog that throws becomes the eeShowError warning with its message after "[GUI] ", plus
    // one debugger line. The processing goes on, and the report is still logged.
    EXPECT_EQ(LastWarningCode(), eeShowError);
    EXPECT_EQ(LastWarningText(), "[GUI] no window station");
    ASSERT_EQ(g_debuggerLines.size(), 1u);
    EXPECT_EQ(g_debuggerLines[0].rfind("[WARNING] - Code: eeShowError - ", 0), 0u) << g_debuggerLines[0];
    // ShowDialog threw before clearing the style, so a single show proves the processing stops
    // reshowing after a failure.
    EXPECT_EQ(Count("dialog 2"), 1u) << "not shown again";
    EXPECT_TRUE(Has("log")) << "the report is still kept";
}

TEST_F(Processing, TheReportIsGivenTheStartTheExceptionsModuleAndTheMessageAskedFor)
{
    process_->startTime = 45000.25;
    EXPECT_EQ(Process(), kHandled);
    const EnvironmentInputs& inputs = process_->environmentInputs;
    EXPECT_EQ(inputs.startTime, 45000.25);
    // ReportSections lacks 0x10, so no module list is handed on; the exception's module is still
    // named.
    EXPECT_EQ(inputs.modules, nullptr) << "ReportSections without 0x10: no lists";
    ASSERT_NE(inputs.exceptionModule, nullptr) << "the module is named all the same";
    EXPECT_EQ(inputs.exceptionModule->fileName, "C:\\Apps\\Ralvento.dll");

    // Clears the override when the test leaves, even by a failed ASSERT, so later tests report the
    // exception's own message.
    struct ClearOverride {
        ~ClearOverride() { SetReportMessageOverride(""); }
    } clear;
    SetReportMessageOverride("The order could not be posted");
    Fresh();
    EXPECT_EQ(Process(), kHandled);
    // The override replaces the report's message, but LastExceptionMessage keeps the exception's
    // own text.
    EXPECT_EQ(process_->environmentInputs.message, "The order could not be posted");
    EXPECT_EQ(CurrentProcessing().LastExceptionMessage, "'x' is not a valid integer");
    Fresh();
    auto filter = Filter("EConvertError", 2);
    filter.MessageText = "Please check the amount field";
    Library().Filters().Add(filter);
    EXPECT_EQ(Process(), kHandled);
    // A matching filter's message is expected to win over the override still in force.
    EXPECT_EQ(process_->environmentInputs.message, "Please check the amount field") << "a filter's message comes first";
}

// The report is in the log before the dialog is shown, so a program ended while its dialog is up
// keeps it; what the dialog or the steps request added then replaces it in the log, once, with the
// text that goes on to the clipboard and the sending. Nothing added, nothing saved: no update.
TEST_F(Processing, TheLogHoldsTheReportBeforeTheDialogAndTakesWhatItAdded)
{
    // CR LF line ends, like the report's own rows; the marker text "Pressed Post twice" shows
    // where it landed.
    const std::string request = "\r\nRequest:\r\n--------\r\n  Pressed Post twice\r\n";
    struct Case {
        const char* what;
        uint8_t dialogStyle;
        int asksAgain;
        bool writeLog;
        bool dialogAdds, stepsAdd;
        Steps steps;
    };
    // The log is updated once, after the last show or the steps request, and only when something
    // was added and a log was written. Without a dialog, what would be added is never asked for.
    const Case cases[] = {
        {"the send dialog adds the request", 2, 0, true, true, false, {"log", "dialog 2", "update log"}},
        {"shown twice, updated once", 2, 1, true, true, false, {"log", "dialog 2", "dialog 2", "update log"}},
        {"the steps request after the detailed dialog",
         3,
         0,
         true,
         false,
         true,
         {"log", "dialog 3", "steps to reproduce", "update log"}},
        {"the dialog adds nothing", 2, 0, true, false, false, {"log", "dialog 2"}},
        {"no log written", 2, 0, false, true, false, {"dialog 2"}},
        {"no dialog", 0, 0, true, true, true, {"log"}},
    };
    for (const Case& c : cases) {
        Fresh();
        TScryerModuleOptions& options = Library();
        options.SetDialogStyle(c.dialogStyle);
        options.SetWriteLog(c.writeLog ? 1 : 0);
        g_dialogAsksAgain = c.asksAgain;
        g_dialogAdds = c.dialogAdds ? request : "";
        g_stepsAdd = c.stepsAdd ? request : "";
        EXPECT_EQ(Process(), kHandled) << c.what;
        Steps steps;
        for (const std::string& step : g_trace)
            if (step == "log" || step == "update log" || step.rfind("dialog", 0) == 0 || step == "steps to reproduce")
                steps.push_back(step);
        EXPECT_EQ(steps, c.steps) << c.what;
        if (c.writeLog) {
            // The first save comes before any dialog, so it never holds the added request.
            EXPECT_EQ(g_loggedReport.find("Pressed Post twice"), std::string::npos) << c.what << ": saved before";
        }
        if (Has("update log")) {
            EXPECT_EQ(g_updatedReport, CurrentProcessing().ReportText) << c.what;
            // The updated report starts with the saved one and ends with the additions.
            EXPECT_EQ(g_updatedReport.rfind(g_loggedReport, 0), 0u) << c.what << ": the saved report, added to";
            EXPECT_NE(g_updatedReport.find("Pressed Post twice"), std::string::npos) << c.what;
        }
    }
}

TEST_F(Processing, AnExceptionEventThatStopsTheProcessingLeavesTheRestUndone)
{
    Library().SetDialogStyle(2);
    Library().SetMailDelivery(1);
    // 0x54 holds only the system's thread (handle 301); stack options 0 copy none.
    Library().SetHandlingOptions(HandlingOptionSet::FromBits(0x54)); // holds the system's threads
    g_continue = false;
    EXPECT_EQ(Process(), kNotHandled);
    // A false flag from the event stops everything after it, including the log, dialog and
    // sending. Held threads are still released, and the processed count stays 0.
    EXPECT_EQ(g_trace, (Steps{"hold 301", "duplicate? " + CurrentProcessing().ExceptionIdText + " counted",
                              "restore main window", "exception event", "release threads"}));
    EXPECT_EQ(CurrentProcessing().ProcessedExceptionCount, 0);

    // A handled exception the program reports raises the handled-exception event instead.
    Fresh();
    Raise raise;
    raise.handled = true;
    // A handled exception raises only the handled-exception event.
    EXPECT_EQ(Process(raise), kHandled);
    EXPECT_TRUE(Has("handled exception event"));
    EXPECT_FALSE(Has("exception event"));
}

TEST_F(Processing, TheReportHandedToTheLogStage)
{
    Library().SetReportSections(ReportSectionSet::FromBits(0x20));
    auto filter = Filter("EConvertError", 2);
    filter.MessageText = "Please check the amount field";
    Library().Filters().Add(filter);
    g_customData = {"Order=1042", "a line of its own"};
    TScryerStackList stack;
    auto frame = std::make_unique<StackEntry>();
    // A frame of kind 4 in stack part 1 of the raising thread, the kind that also counts toward
    // the exception ID.
    frame->kind = 4;
    frame->threadId = kRaisingThread;
    frame->stackPart = 1;
    frame->address = kInLibrary;
    frame->unit = "Orders.cpp";
    frame->className = "TOrders";
    frame->procedure = "PostRange";
    frame->line = 88;
    stack.Add(std::move(frame));
    const TestRecord record{true, 1, 0x44};
    // Register values handed through the context; the report must show 0x0012FF00 as the hex text
    // "0012FF00".
    const ReportRegisters registers{1, 2, 3, 4, 5, 6, 0x0012FF00, kInLibrary};
    ASSERT_EQ(Process(Raise{}, &stack, &record, &registers), kHandled);

    const EnvironmentInputs& inputs = process_->environmentInputs;
    EXPECT_EQ(inputs.exceptionAddress, kInLibrary) << "a throw is reported at its call, 5 bytes before its return";
    // The dispatch address keeps the raw return address, while the report uses the call, 5 bytes
    // earlier.
    EXPECT_EQ(LastDispatchAddress().load(), kInLibrary + 5);
    EXPECT_EQ(inputs.className, "EConvertError");
    EXPECT_TRUE(inputs.validObject);
    EXPECT_TRUE(inputs.baseException);
    EXPECT_EQ(inputs.message, "Please check the amount field") << "the filter's message stands for the exception's";
    EXPECT_TRUE(inputs.accessViolation);
    EXPECT_EQ(inputs.accessKind, 1u);
    EXPECT_EQ(inputs.dataAddress, 0x44u);
    EXPECT_EQ(inputs.controlClass, "TEdit");
    EXPECT_EQ(inputs.controlText, "12345");
    // The filter's message changes the report only; the exception's own message is still
    // remembered.
    EXPECT_EQ(CurrentProcessing().LastExceptionMessage, "'x' is not a valid integer");

    const std::string& report = g_loggedReport;
    ASSERT_FALSE(report.empty());
    for (const char* part : {"TESTBOX", "Please check the amount field", "PostRange", "Orders.cpp", "TOrders",
                             "Custom Information", "Order", "1042", "a line of its own", "0012FF00"})
        EXPECT_NE(report.find(part), std::string::npos) << part;
    EXPECT_NE(report.find(CurrentProcessing().ExceptionIdText), std::string::npos) << "the exception ID's row";
    EXPECT_EQ(CurrentProcessing().ReportText, report);
    // The rows are ordered environment, then custom data, then the call stack, so the custom data
    // close the header.
    EXPECT_LT(report.find("TESTBOX"), report.find("Custom Information"));
    EXPECT_LT(report.find("Custom Information"), report.find("PostRange")) << "the custom data close the header";
}

// Custom data are a group like the header's own, after an empty line, with one row per line:
// name and value trimmed, a plain line a label alone, a value of several lines laid out once.
TEST_F(Processing, CustomDataAreAGroupAfterTheHeader)
{
    // Name and value are trimmed around "=". A line without "=" becomes a label with an empty
    // value, and "\n" splits a value over rows.
    g_customData = {" Order = 1042 ", "a line of its own", "Note=first\nsecond"};
    ASSERT_EQ(Process(), kHandled);
    const std::string& report = g_loggedReport;
    // The group is located by its title; the expected text starts 16 characters earlier.
    const size_t at = report.find("Custom Information:\r\n");
    ASSERT_NE(at, std::string::npos);
    const std::string group = "DHCP      : \r\n"
                              "\r\n"
                              "Custom Information:\r\n"
                              "-------------------------------\r\n"
                              "  8.1 Order            : 1042\r\n"
                              "  8.2 a line of its own: \r\n"
                              "  8.3 Note             : first\r\n"
                              "                         second\r\n"
                              "\r\n"
                              "Call Stack Information:\r\n";
    EXPECT_EQ(report.substr(at - 16, group.size()), group);
    // What the dialogs show as the header and what is sent take the group in too.
    const ReportTextStore& kept = CurrentReportTexts();
    // The texts kept for the dialogs and for sending must match the logged report, custom group
    // included.
    EXPECT_EQ(kept.reportText, report);
    EXPECT_EQ(kept.textToSend, report);
    // The header runs up to, but not including, the CR LF before the call stack title.
    EXPECT_EQ(kept.header, report.substr(0, report.find("\r\nCall Stack Information:")));
}

TEST_F(Processing, TheExceptionIdComesFromTheModulesAndTheRaisingThreadsLines)
{
    TScryerStackList stack;
    auto add = [&stack](uint8_t kind, uint32_t thread, uint8_t part, const char* procedure, int32_t offset) {
        auto entry = std::make_unique<StackEntry>();
        entry->kind = kind;
        entry->threadId = thread;
        entry->stackPart = part;
        entry->unit = "Orders.cpp";
        entry->className = "TOrders";
        entry->procedure = procedure;
        entry->offset = offset;
        stack.Add(std::move(entry));
    };
    // Only kind-4 frames of the raising thread in stack part 1 feed the ID: PostRange and Import.
    // NoLine (kind 2), Run (another thread) and StartedFrom (part 0) are left out.
    add(4, kRaisingThread, 1, "PostRange", 3);
    add(2, kRaisingThread, 1, "NoLine", 0);      // not a line
    add(4, kMainThread, 1, "Run", 12);           // another thread
    add(4, kRaisingThread, 0, "StartedFrom", 7); // the stack of the thread that started it
    add(4, kRaisingThread, 1, "Import", 1);
    Library().SetMailDelivery(1);
    ASSERT_EQ(Process(Raise{}, &stack), kHandled);
    // The ID is recomputed from the module names, the class and the two frames, so it must match
    // what the processing derived.
    ExceptionIdInputs expected;
    expected.mainModuleFile = "C:\\Apps\\Brisavel.exe";
    expected.mainModuleDescription = "Brisavel";
    expected.exceptionModuleFile = "C:\\Apps\\Ralvento.dll";
    expected.exceptionModuleDescription = "Server module";
    expected.className = "EConvertError";
    expected.frames = {{"Orders.cpp", "TOrders", "PostRange", 3}, {"Orders.cpp", "TOrders", "Import", 1}};
    const std::string id = ExceptionId(expected);
    EXPECT_EQ(CurrentProcessing().ExceptionIdText, id);
    EXPECT_TRUE(Has("duplicate? " + id + " counted"));
    EXPECT_TRUE(Has("send"));

    // The same fault again, found in the log already: not sent again.
    Fresh();
    Library().SetMailDelivery(1);
    // A duplicate is still logged and flagged, but the sending is skipped.
    g_duplicate = true;
    ASSERT_EQ(Process(Raise{}, &stack), kHandled);
    EXPECT_EQ(CurrentProcessing().ExceptionIdText, id);
    EXPECT_TRUE(CurrentProcessing().ReportIsDuplicate);
    EXPECT_TRUE(Has("log"));
    EXPECT_FALSE(Has("send"));
}

TEST_F(Processing, WhichThreadsAreHeldAndWhoseStacksAreRead)
{
    struct Case {
        const char* what;
        uint16_t handling;
        uint8_t stackOptions;
        uint8_t mode;
        Steps threads;
    };
    // Handling bits pick which threads are held and stack options (0x04 the program's, 0x08 the
    // system's) pick whose stacks are read. An entry point's report holds none.
    const Case cases[] = {
        {"none", 0x50, 0, kModeHook, {}},
        {"the program's threads", 0x51, 0, kModeHook, {"hold 101 201"}},
        {"the program's threads but the main one", 0x53, 0, kModeHook, {"hold 201"}},
        {"the system's threads", 0x54, 0, kModeHook, {"hold 301"}},
        {"all of them", 0x55, 0, kModeHook, {"hold 101 201 301"}},
        {"an entry point's report holds none", 0x55, 0, kModeEntryPoint, {}},
        {"the stacks of the program's threads", 0x50, 0x04, kModeHook, {"copy stack of 100", "copy stack of 200"}},
        {"the stacks of the system's threads", 0x50, 0x08, kModeHook, {"copy stack of 300"}},
    };
    for (const Case& c : cases) {
        Fresh();
        Library().SetHandlingOptions(HandlingOptionSet::FromBits(c.handling));
        Library().SetStackOptions(StackOptionSet::FromBits(c.stackOptions));
        Raise raise;
        raise.mode = c.mode;
        EXPECT_EQ(Process(raise), kHandled) << c.what;
        Steps threads;
        for (const std::string& step : g_trace)
            if (step.rfind("hold", 0) == 0 || step.rfind("copy", 0) == 0)
                threads.push_back(step);
        EXPECT_EQ(threads, c.threads) << c.what;
        // Threads are released only where some were held: handling beyond 0x50 and not an entry
        // point.
        EXPECT_EQ(Has("release threads"), c.handling != 0x50 && c.mode != kModeEntryPoint) << c.what;
        // The raising thread is marked as reported once, so its last catch does not report it
        // again; the main thread stays unmarked.
        EXPECT_EQ(process_->Thread(kRaisingThread).reported, 1)
            << c.what << ": its last catch does not report it again";
        EXPECT_EQ(process_->Thread(kMainThread).reported, 0) << c.what;
    }
}

TEST_F(Processing, SendingAndItsScreenshot)
{
    struct Case {
        const char* what;
        uint8_t mail, web, dialogStyle;
        uint16_t sendOptions;
        bool duplicate;
        Steps steps;
    };
    // The screenshot needs send bit 0x10 and a delivery, and is taken before the log. It is saved
    // and released just before sending, after any dialog. A duplicate's capture is released
    // without saving or sending. 0x80 sends in the background.
    const Case cases[] = {
        {"no delivery", 0, 0, 0, 0x10, false, {"log"}},
        {"by mail, no screenshot", 1, 0, 0, 0, false, {"log", "send"}},
        {"over the web, with a screenshot",
         0,
         1,
         0,
         0x10,
         false,
         {"screenshot", "log", "save screenshot", "release screenshot", "send"}},
        {"in the background", 1, 0, 0, 0x80, false, {"log", "send in background"}},
        {"a duplicate: captured, never saved or sent",
         1,
         0,
         0,
         0x10,
         true,
         {"screenshot", "log", "release screenshot"}},
        {"after a dialog",
         1,
         0,
         2,
         0x10,
         false,
         {"screenshot", "log", "dialog 2", "save screenshot", "release screenshot", "send"}},
    };
    for (const Case& c : cases) {
        Fresh();
        TScryerModuleOptions& options = Library();
        options.SetMailDelivery(c.mail);
        options.SetWebDelivery(c.web);
        options.SetDialogStyle(c.dialogStyle);
        options.SetSendOptions(SendOptionSet::FromBits(c.sendOptions));
        g_duplicate = c.duplicate;
        EXPECT_EQ(Process(), kHandled) << c.what;
        Steps steps;
        for (const std::string& step : g_trace)
            if (step.find("screenshot") != std::string::npos || step == "log" || step.rfind("send", 0) == 0 ||
                step.rfind("dialog", 0) == 0)
                steps.push_back(step);
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

TEST_F(Processing, AProgramEndIsLeftToABackgroundSending)
{
    Library().SetMailDelivery(1);
    Library().SetSendOptions(SendOptionSet::FromBits(0x80));
    Library().Filters().Add(Filter("EConvertError", 2, 1));
    // Filter action 1 asks to terminate; with a background send the processing ends nothing
    // itself.
    EXPECT_EQ(Process(), kHandled);
    EXPECT_TRUE(Has("send in background"));
    EXPECT_EQ(End(), "");
    // The termination is left as a request for the sending to act on.
    EXPECT_TRUE(TerminateRequested()) << "the sending thread ends the program when it is done";
}

TEST_F(Processing, AFailingStageEndsTheProcessingWithTheResultReached)
{
    Library().SetHandlingOptions(HandlingOptionSet::FromBits(0x51));
    Library().SetMailDelivery(1);
    g_failInLog = true;
    // The failing log stage still returns the result reached, kHandled. The stages after it are
    // skipped, and held threads are released.
    EXPECT_EQ(Process(), kHandled);
    EXPECT_FALSE(Has("send")) << "nothing after the failing stage";
    EXPECT_TRUE(Has("release threads")) << "held threads run again";
    ASSERT_EQ(g_debuggerLines.size(), 1u);
    // The failure is reported as one "[ERROR]" debugger line naming section 15.
    EXPECT_EQ(g_debuggerLines[0].rfind("[ERROR] - Section: 15 - ", 0), 0u) << g_debuggerLines[0];
    EXPECT_EQ(ProcessingStage().load(), 0);
    EXPECT_EQ(CurrentProcessing().WorkingOptions, nullptr);

    // The next exception is processed as usual.
    g_trace.clear();
    // Only the trace and the failure switch are reset, not the process or options, so the same
    // mail delivery now sends, showing the failure left nothing behind.
    g_failInLog = false;
    EXPECT_EQ(Process(), kHandled);
    EXPECT_TRUE(Has("log"));
    EXPECT_TRUE(Has("send"));
}

} // namespace
} // namespace scryer
