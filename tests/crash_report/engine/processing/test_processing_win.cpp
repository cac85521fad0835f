// The exception processing in a module where the library is active (processing_module.dll, with an
// options block): the result table, several threads raising at once, exceptions escaping secondary
// threads, and exceptions raised while a module loads or while another module's DllMain holds the
// loader lock. Reports are counted through the log stage the module installs.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Filled by ProcessingOutputCase through a raw pointer across the module boundary, so its field
// order and sizes must match the module's own definition; console and page are char arrays the
// module writes into, and the test reads them as strings.
struct OutputOutcome {
    int result;
    int logs;
    int shows;
    int reshown;
    int stepsAsked;
    int pages;
    char page[1024];
    char console[64];
};

// Filled by ProcessingCase through a raw pointer, so its layout must match the module's;
// ResultTable expects nestedResult to be -1 in every row but case 11, where it is 0.
struct CaseOutcome {
    int result;
    int logs;
    int terminates;
    int restarts;
    int nestedResult;
};

HMODULE Module()
{
    // The function-local static loads the module once, on the first call, and every later test
    // gets the same handle; it is null if the load failed.
    static HMODULE module = LoadLibraryA("processing_module.dll");
    return module;
}

template <class F> F Export(HMODULE module, const char* name)
{
    // GetProcAddress returns a FARPROC, so the cast goes through void* to reach the requested
    // pointer type; a missing export gives null, which only some tests check.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The same lookup in the module that Module() loaded.
template <class F> F Export(const char* name) { return Export<F>(Module(), name); }

std::string Folder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Keeps everything up to and including the last backslash, so "a\\b\\run.exe" gives "a\\b\\";
    // with no backslash, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// Shared between the test and the loading thread; thread holds the loader's id, which tests
// compare with the thread the module says did the processing.
struct LoadCall {
    std::string path;
    HMODULE module = nullptr;
    DWORD thread = 0;
};

DWORD WINAPI LoadOnThread(void* p)
{
    auto* c = static_cast<LoadCall*>(p);
    // Recorded before the load starts, so the id is known even if LoadLibrary raises or stalls.
    c->thread = GetCurrentThreadId();
    c->module = LoadLibraryA(c->path.c_str());
    return 0;
}

// LoadLibrary on a thread of its own, so that a hang fails the test instead of stopping it.
bool LoadWithin(LoadCall& call, DWORD ms)
{
    HANDLE thread = CreateThread(nullptr, 0, LoadOnThread, &call, 0, nullptr);
    // True only if the loading thread ended within ms; a timeout returns false.
    const bool done = WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
    // Closing the handle does not stop the thread; it only releases the test's reference.
    CloseHandle(thread);
    return done;
}

} // namespace

TEST(ExceptionProcessing, ResultTable)
{
    ASSERT_NE(Module(), nullptr);
    auto run = Export<int (*)(int, CaseOutcome*)>("ProcessingCase");
    ASSERT_NE(run, nullptr);
    struct Row {
        int which;
        const char* what;
        int result, logs, terminates, restarts, nested;
    };
    // The rows run in order against the one loaded module; the last row repeats case 0 after the
    // throwing and faulting stages of 17 and 18, to show that the processing still works
    // afterwards.
    const Row rows[] = {
        {0, "no filter: processed and handled", 0, 1, 0, 0, -1},
        {1, "an abort is never processed", 1, 0, 0, 0, -1},
        {2, "Enabled off", 1, 0, 0, 0, -1},
        {3, "filter handling 0: handled silently", 0, 0, 0, 0, -1},
        {4, "filter handling 1: the program's own handling", 1, 0, 0, 0, -1},
        {5, "filter handling 2 (on an ancestor): a report", 0, 1, 0, 0, -1},
        {6, "UseFilters off: the filter is not consulted", 0, 1, 0, 0, -1},
        {7, "mode 2: no filters", 0, 1, 0, 0, -1},
        {8, "filter action 1: terminate after the report", 0, 1, 1, 0, -1},
        {9, "filter action 2: restart after the report", 0, 1, 0, 1, -1},
        {10, "ProgramHandlesToo: reported, not handled", 1, 1, 0, 0, -1},
        {11, "re-entry on the processing thread: handled at once", 0, 1, 0, 0, 0},
        {12, "an exception converted at a boundary is left alone", 0, 0, 0, 0, -1},
        {13, "a filter for handled exceptions skips an unhandled one", 0, 1, 0, 0, -1},
        {14, "a filter for handled exceptions takes a handled one", 1, 0, 0, 0, -1},
        {15, "a terminate the program asked for", 0, 1, 1, 0, -1},
        {16, "HandleSafecall: a converted exception is processed", 0, 1, 0, 0, -1},
        {17, "a stage that throws ends the processing with the result reached", 0, 1, 0, 0, -1},
        {18, "a stage that faults ends the processing with the result reached", 0, 1, 0, 0, -1},
        {0, "and the next exception is processed as usual", 0, 1, 0, 0, -1},
    };
    for (const Row& row : rows) {
        // Every field starts at -9, a value no row expects, so a field the case never writes shows
        // up as a mismatch.
        CaseOutcome out{-9, -9, -9, -9, -9};
        // ASSERT ends the loop at the first case that reports it did not run.
        ASSERT_EQ(run(row.which, &out), 1) << row.what;
        EXPECT_EQ(out.result, row.result) << row.what;
        EXPECT_EQ(out.logs, row.logs) << row.what;
        EXPECT_EQ(out.terminates, row.terminates) << row.what;
        EXPECT_EQ(out.restarts, row.restarts) << row.what;
        EXPECT_EQ(out.nestedResult, row.nested) << row.what;
    }
}

TEST(ExceptionProcessing, TheReportIsBuiltOnTheWorkerThread)
{
    auto run = Export<int (*)(int, CaseOutcome*)>("ProcessingCase");
    CaseOutcome out{};
    ASSERT_EQ(run(0, &out), 1);
    // A thread id other than the test's shows that the report was built on a different thread.
    EXPECT_NE(Export<unsigned (*)()>("ProcessingLastThread")(), GetCurrentThreadId());
    EXPECT_GT(Export<int (*)()>("ProcessingLastReportLength")(), 200) << "a report text reaches the log stage";
}

TEST(ExceptionProcessing, AHandlerPostedDuringTheReportRunsOnTheWaitingRaisingThread)
{
    auto run = Export<int (*)(int, CaseOutcome*)>("ProcessingCase");
    CaseOutcome out{};
    // Case 19 posts a handler while the report runs; that handler must run on the test thread,
    // which is the one waiting.
    ASSERT_EQ(run(19, &out), 1);
    EXPECT_EQ(out.logs, 1);
    EXPECT_EQ(Export<unsigned (*)()>("ProcessingPostedThread")(), GetCurrentThreadId());
}

TEST(ExceptionProcessing, ConcurrentExceptionsAreProcessedOneAfterAnother)
{
    auto run = Export<int (*)(int, int*, int*, int*)>("ProcessingConcurrent");
    int logs = 0, raisers = 0, overlaps = -1;
    // Six threads raise together; overlaps counts the times two processings were found running at
    // once.
    ASSERT_EQ(run(6, &logs, &raisers, &overlaps), 1) << "every raising thread came back";
    EXPECT_EQ(logs, 6) << "each exception once";
    EXPECT_EQ(raisers, 6) << "each from its own thread";
    EXPECT_EQ(overlaps, 0) << "never two processings at once";
}

TEST(ExceptionProcessing, UnhandledExceptionsOfSecondaryThreadsAreReportedOnce)
{
    int logs = -1;
    unsigned code = 0;
    ASSERT_EQ(Export<int (*)(int*, unsigned*)>("ProcessingThreadThrows")(&logs, &code), 1);
    EXPECT_EQ(logs, 1) << "a C++ exception escaping the thread";
    EXPECT_EQ(code, 1u);
    // static keeps the 200000-byte buffer off the test thread's stack.
    static char report[200000];
    ASSERT_GT(Export<int (*)(char*, int)>("ProcessingLastReport")(report, sizeof report), 0);
    EXPECT_NE(std::string(report).find("Calling Thread"), std::string::npos)
        << "the stack of the thread that started it is part of the report";
    EXPECT_NE(std::string(report).find("EConvertError"), std::string::npos);
    // logs is reset to -1 before each call, so a call that never writes it cannot pass on the old
    // value.
    logs = -1;
    ASSERT_EQ(Export<int (*)(int*, unsigned*)>("ProcessingThreadReportsThenThrows")(&logs, &code), 1);
    EXPECT_EQ(logs, 1) << "reported where it was raised, not again when it escapes";
    logs = -1;
    ASSERT_EQ(Export<int (*)(int*, unsigned*)>("ProcessingThreadFaults")(&logs, &code), 1);
    EXPECT_EQ(logs, 1) << "an access violation in the thread";
    // The thread's exit code is 1 because the library ended it.
    EXPECT_EQ(code, 1u) << "the library ends the thread after the report";
    // The process lives on and processes again.
    auto run = Export<int (*)(int, CaseOutcome*)>("ProcessingCase");
    CaseOutcome out{};
    ASSERT_EQ(run(0, &out), 1);
    EXPECT_EQ(out.logs, 1);
}

TEST(ExceptionProcessing, AnExceptionWhileTheModuleLoadsIsProcessedInline)
{
    // A copy of the module under another name loads as a module of its own, with its own steps.
    const std::string copy = Folder() + "processing_load.dll";
    ASSERT_TRUE(CopyFileA((Folder() + "processing_module.dll").c_str(), copy.c_str(), FALSE));
    // Set before the load, so the copy sees it while it starts.
    SetEnvironmentVariableA("PROCESSING_RAISE_AT_LOAD", "1");
    LoadCall call;
    call.path = copy;
    const bool done = LoadWithin(call, 60000);
    // Passing nullptr deletes the variable; this runs before the ASSERT so that a failed load does
    // not leave it set for later loads.
    SetEnvironmentVariableA("PROCESSING_RAISE_AT_LOAD", nullptr);
    ASSERT_TRUE(done) << "the load hung";
    ASSERT_NE(call.module, nullptr);
    unsigned thread = 0;
    // ProcessingLoadResult returns 0 and fills in the id of the thread that raised during the
    // load, which must be the loader thread.
    EXPECT_EQ(Export<int (*)(unsigned*)>(call.module, "ProcessingLoadResult")(&thread), 0);
    EXPECT_EQ(thread, call.thread);
    // The counts come from the copy's own exports, so reports from processing_module.dll are not
    // included.
    EXPECT_EQ(Export<int (*)()>(call.module, "ProcessingLogs")(), 1);
    EXPECT_EQ(Export<unsigned (*)()>(call.module, "ProcessingLastThread")(), call.thread) << "processed inline";
    FreeLibrary(call.module);
}

TEST(ExceptionProcessing, UnderAnotherModulesLoaderLockTheProcessingRunsOnTheRaisingThread)
{
    // The processing module must already be loaded, so its processing is active when the probe's
    // DllMain raises.
    ASSERT_NE(Module(), nullptr);
    LoadCall call;
    call.path = Folder() + "loader_probe.dll";
    ASSERT_TRUE(LoadWithin(call, 60000)) << "the load hung";
    ASSERT_NE(call.module, nullptr);
    EXPECT_EQ(Export<int (*)()>(call.module, "ProbeResult")(), 0);
    // This count is read from processing_module.dll, not from the probe.
    EXPECT_EQ(Export<int (*)()>("ProcessingLogs")(), 1);
    EXPECT_EQ(Export<unsigned (*)()>("ProcessingLastThread")(), call.thread)
        << "the worker could not start: processed after the bounded wait";
    FreeLibrary(call.module);
}

TEST(ExceptionProcessing, AQuitRequestDuringAReportIsPostedAgain)
{
    int consumed = -1, quitCode = -2;
    // quitCode is the exit code of the quit request seen after the report; 7 shows that the
    // request was posted again and not lost.
    ASSERT_EQ(Export<int (*)(int*, int*)>("ProcessingQuitDuringReport")(&consumed, &quitCode), 1);
    EXPECT_EQ(consumed, 1) << "the main thread pumped while the dialog was up";
    EXPECT_EQ(quitCode, 7);
}

TEST(ExceptionProcessing, AWindowThreadWaitsForTheMainLockHandlingItsMessages)
{
    int consumed = -1, quitCode = -2, logs = 0;
    // Two exceptions on two threads; the window thread must go on dispatching messages while the
    // other report holds the lock.
    ASSERT_EQ(Export<int (*)(int*, int*, int*)>("ProcessingWindowThreadWaitsForTheLock")(&consumed, &quitCode, &logs),
              1);
    EXPECT_EQ(consumed, 1) << "messages were handled while the other report held the lock";
    EXPECT_EQ(quitCode, 11);
    EXPECT_EQ(logs, 2) << "both exceptions reported";
}

TEST(ExceptionProcessing, TheCustomProgramsVariablesDescribeTheLastReport)
{
    auto run = Export<int (*)(int, CaseOutcome*)>("ProcessingCase");
    CaseOutcome out{};
    ASSERT_EQ(run(0, &out), 1);
    char value[512] = {};
    // GetEnvironmentVariableA returns 0 when the variable is absent, so each ASSERT_GT first
    // checks that the variable exists.
    ASSERT_GT(GetEnvironmentVariableA("_ExceptMsg", value, sizeof value), 0u);
    EXPECT_STREQ(value, "conversion failed");
    ASSERT_GT(GetEnvironmentVariableA("_ExceptModuleName", value, sizeof value), 0u);
    EXPECT_NE(std::string(value).find("processing_module.dll"), std::string::npos) << value;
    // When the value fits, the return is its length without the terminator, so 2 means exactly the
    // two characters.
    ASSERT_EQ(GetEnvironmentVariableA("_LineBreak", value, sizeof value), 2u);
    EXPECT_STREQ(value, "\r\n");
    ASSERT_GT(GetEnvironmentVariableA("_BugReport", value, sizeof value), 0u);
}

TEST(ExceptionProcessing, HandledThreadsStandStillDuringTheReportAndRunAfterIt)
{
    int during = -1, after = -1;
    ASSERT_EQ(Export<int (*)(int*, int*)>("ProcessingHoldsThreads")(&during, &after), 1);
    // during is 0 because the handled threads made no progress while the report ran; after is
    // above 0 because they resumed once it ended.
    EXPECT_EQ(during, 0);
    EXPECT_GT(after, 0);
}

TEST(ExceptionProcessing, WhereTheReportIsShown)
{
    auto run = Export<int (*)(int, OutputOutcome*)>("ProcessingOutputCase");
    ASSERT_NE(run, nullptr);
    OutputOutcome out{};

    ASSERT_EQ(run(0, &out), 1);
    EXPECT_EQ(out.shows, 2) << "shown again while the dialog asks for it";
    EXPECT_EQ(out.reshown, 1);
    EXPECT_EQ(out.stepsAsked, 1) << "after the detailed dialog";
    EXPECT_EQ(out.logs, 1);

    // Each case gets a zeroed outcome, so counts from the previous case cannot carry over.
    out = {};
    ASSERT_EQ(run(1, &out), 1);
    EXPECT_EQ(out.shows, 8) << "a dialog that never ends its loop is shown a bounded number of times";
    EXPECT_EQ(out.stepsAsked, 0);
    EXPECT_EQ(out.logs, 1) << "and the processing goes on";

    out = {};
    ASSERT_EQ(run(2, &out), 1);
    // rfind with start position 0 only matches at the beginning, so this checks that the console
    // output starts with that text.
    EXPECT_EQ(std::string(out.console).rfind("ScryerLog 6.0.14", 0), 0u) << out.console;
    EXPECT_EQ(out.shows, 0);

    out = {};
    ASSERT_EQ(run(3, &out), 1);
    EXPECT_EQ(out.pages, 1);
    const std::string page = out.page;
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_NE(page.find("Bad name &lt;script&gt;alert(1)&lt;/script&gt; &amp; co"), std::string::npos) << page;
    EXPECT_NE(page.find("<br><input type=button"), std::string::npos) << page;
}
