// The crash-report library as its users meet it: programs of our own that carry it (each with its
// own options block) run and fail under Wine, and only what a user or an operator sees is judged:
// the report log, standard output, the exit code, what a web client receives, the files left.
#include "tests/crash_report/delivery/DeliveredFiles.h"
#include "tests/crash_report/scenarios/ScenarioRuns.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kTerminated = 1; // the library ends a program whose exception nothing caught with 1

using scenario::ProgramFolder;
using scenario::ReadFile;

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of its own for one run; the program runs in it and its log goes there.
class RunFolder {
public:
    explicit RunFolder(const std::string& name)
    {
        path_ = fs::temp_directory_path() / ("scenario_" + name + "_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~RunFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string Path() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Files whose names end in `suffix`.
    std::vector<std::string> Files(const std::string& suffix) const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(entry.path().string());
        }
        return found;
    }

private:
    fs::path path_;
};

struct Outcome {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    bool finished = false;
    std::vector<std::string> debugLines; // under a debugger
};

// This process's environment with `extra` (NAME=value) added and every variable named in
// `removed` left out.
std::string Environment(const std::vector<std::string>& extra, const std::vector<std::string>& removed)
{
    std::string block;
    char* strings = GetEnvironmentStringsA();
    for (const char* s = strings; *s; s += std::strlen(s) + 1) {
        bool drop = false;
        for (const std::string& name : removed)
            drop = drop || _strnicmp(s, (name + "=").c_str(), name.size() + 1) == 0;
        if (!drop)
            block.append(s).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
    for (const std::string& variable : extra)
        block.append(variable).push_back('\0');
    block.push_back('\0');
    return block;
}

// How a program is run: with a developer's debugger attached (its output lines are collected),
// with a standard output it cannot write to.
struct RunMode {
    bool debugger = false;
    bool outputNotWritable = false;
};

// Follows the program as its debugger until it ends or `deadline` passes: the lines it writes to
// the debugger output; every exception goes on to the program's own handling.
bool DebugUntilExit(const PROCESS_INFORMATION& process, DWORD deadline, std::vector<std::string>& lines)
{
    bool initialBreak = true;
    while (int32_t(deadline - GetTickCount()) > 0) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 200))
            continue;
        DWORD continuation = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT: CloseHandle(event.u.CreateProcessInfo.hFile); break;
        case LOAD_DLL_DEBUG_EVENT: CloseHandle(event.u.LoadDll.hFile); break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& text = event.u.DebugString;
            std::string line(text.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, text.lpDebugStringData, line.data(), line.size(), &read);
            line.resize(std::min<size_t>(read, line.find('\0')));
            lines.push_back(line);
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (!(initialBreak && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT))
                continuation = DBG_EXCEPTION_NOT_HANDLED;
            initialBreak = false;
            break;
        default: break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
            return true;
    }
    return false;
}

// Runs a program in `folder` (where it keeps its log) with its standard output into a file there;
// at most two minutes. A fault nothing handles ends the program with the fault's code, as on a
// server (no debugger is started for it).
Outcome RunScenario(const std::string& commandLine, const RunFolder& folder, const std::vector<std::string>& extra = {},
                    const std::vector<std::string>& removed = {"REQUEST_METHOD"}, const RunMode& mode = {})
{
    const std::string outFile = folder.File("stdout.txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (mode.outputNotWritable)
        WriteAll(outFile, "");
    HANDLE out = CreateFileA(outFile.c_str(), mode.outputNotWritable ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             mode.outputNotWritable ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = out;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    std::string environment = Environment(extra, removed);
    Outcome outcome;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); // inherited by the program
    const bool started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, mode.debugger ? DEBUG_ONLY_THIS_PROCESS : 0,
                       environment.data(), folder.Path().c_str(), &start, &process);
    CloseHandle(out);
    if (!started) {
        ADD_FAILURE() << "cannot start " << commandLine;
        return outcome;
    }
    const DWORD deadline = GetTickCount() + 120000;
    outcome.finished = mode.debugger ? DebugUntilExit(process, deadline, outcome.debugLines)
                                     : WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
    if (!outcome.finished) {
        TerminateProcess(process.hProcess, 99);
        if (mode.debugger)
            DebugUntilExit(process, GetTickCount() + 10000, outcome.debugLines);
        WaitForSingleObject(process.hProcess, 10000);
    }
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    outcome.out = ReadFile(outFile);
    return outcome;
}

// A fault nothing handles ends its program, as on a server without a debugger: the system's
// debugger is not started for it while the scenarios run (then the setting is put back).
class NoDebuggerForFaults : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAeDebug, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            return;
        char value[1024] = {};
        DWORD size = sizeof value;
        hadDebugger_ = RegQueryValueExA(key_, "Debugger", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
                       ERROR_SUCCESS;
        debugger_ = hadDebugger_ ? std::string(value) : std::string();
        Set("Debugger", "no-debugger-for-scenarios.exe");
    }
    void TearDown() override
    {
        if (!key_)
            return;
        if (hadDebugger_)
            Set("Debugger", debugger_);
        else
            RegDeleteValueA(key_, "Debugger");
        RegCloseKey(key_);
    }

private:
    static constexpr const char* kAeDebug = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    void Set(const char* name, const std::string& value)
    {
        RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    }
    HKEY key_ = nullptr;
    bool hadDebugger_ = false;
    std::string debugger_;
};
const auto* const g_noDebugger = ::testing::AddGlobalTestEnvironment(new NoDebuggerForFaults);

std::string Program(const std::string& name) { return "\"" + ProgramFolder() + name + "\""; }

// The reports of a log: each ends in a run of four line breaks.
std::vector<std::string> Reports(const std::string& log)
{
    std::vector<std::string> reports;
    const std::string text = ReadFile(log);
    const std::string separator = "\r\n\r\n\r\n\r\n";
    for (size_t at = 0, end; (end = text.find(separator, at)) != std::string::npos; at = end + separator.size())
        reports.push_back(text.substr(at, end - at + 2));
    return reports;
}

// The value of a header row ("2.3") of a report.
std::string Row(const std::string& report, const std::string& number)
{
    const size_t row = report.find("\r\n  " + number + " ");
    if (row == std::string::npos)
        return "<no row " + number + ">";
    const size_t value = report.find(": ", row) + 2;
    return report.substr(value, report.find("\r\n", value) - value);
}

// The call-stack table of a report, its rows ("|address|module|unit|class|procedure|line|").
std::vector<std::string> CallStackRows(const std::string& report)
{
    std::vector<std::string> rows;
    const size_t start = report.find("Call Stack Information:");
    const size_t end = report.find("\r\n\r\n", start);
    std::istringstream lines(report.substr(start, end - start));
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 10 && line[0] == '|' && line[9] == '|' && line.find("Address") != 1)
            rows.push_back(line);
    return rows;
}

// The cells of a table row, trimmed.
std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::istringstream parts(row.substr(1));
    for (std::string cell; std::getline(parts, cell, '|');)
        cells.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
    return cells;
}

// Every frame the report names is the program's (or the system's): none of the library's own
// (its classes are in namespace scryer, its platform halves end in _win.cpp).
void ExpectNoLibraryFrames(const std::string& report)
{
    for (const std::string& row : CallStackRows(report)) {
        const std::vector<std::string> cells = Cells(row);
        ASSERT_GE(cells.size(), 6u) << row;
        EXPECT_NE(cells[3].rfind("scryer", 0), 0u) << row;
        EXPECT_FALSE(std::regex_search(cells[2], std::regex("_win\\.cpp$"))) << row;
    }
}

std::string Named(const std::vector<std::string>& rows, const std::string& procedure)
{
    for (const std::string& row : rows)
        if (Has(row, "|" + procedure + " "))
            return row;
    return {};
}

// --- a console program

// Runs one case of the console program in a folder of its own: what it printed and its log's
// reports, the exit code as expected.
std::vector<std::string> ConsoleCase(const std::string& how, DWORD exitCode, Outcome* seen = nullptr,
                                     const RunMode& mode = {})
{
    RunFolder folder(how);
    const Outcome run = RunScenario(Program("console_scenario.exe") + " " + how, folder, {}, {"REQUEST_METHOD"}, mode);
    EXPECT_TRUE(run.finished) << how;
    EXPECT_EQ(run.exitCode, exitCode) << how;
    if (seen)
        *seen = run;
    return Reports(folder.File("ledger.slf"));
}

TEST(ConsoleProgram, AFaultIsReportedOnItsConsoleAndInItsLogWithItsStartAndItsModule)
{
    Outcome run;
    // The fault ends the program as the system would.
    const std::vector<std::string> reports = ConsoleCase("fault", kTerminated, &run);
    const std::string& printed = run.out;
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports[0];
    EXPECT_EQ(printed.rfind("ScryerLog 6.0.14\r\n\r\nApplication:", 0), 0u)
        << "the report on the console: " << printed.substr(0, 200);
    EXPECT_TRUE(Has(printed, Row(report, "2.7"))) << "the same report";
    EXPECT_NE(Row(report, "1.1"), "") << "the start date";
    EXPECT_TRUE(std::regex_match(Row(report, "1.6"), std::regex("\\d+ seconds?"))) << Row(report, "1.6");
    EXPECT_EQ(Row(report, "1.3"), "1.2.3.4");
    // ReportSections 0x21: no modules and processes sections, but the exception's module is named.
    EXPECT_TRUE(std::regex_search(report, std::regex("Modules Information:\r\n-+\r\n\r\n"))) << "an empty table";
    EXPECT_EQ(Row(report, "2.3"), "console_scenario.exe - (Ledger console)");
    EXPECT_EQ(Row(report, "2.4"), "1.2.3.4");
    EXPECT_EQ(Row(report, "2.5"), "EAccessViolation");
    const std::vector<std::string> rows = CallStackRows(report);
    EXPECT_TRUE(Has(Named(rows, "PostEntry"), "|console_scenario.cpp|ledger")) << report;
    EXPECT_NE(Named(rows, "CloseDay"), "");
    EXPECT_NE(Named(rows, "main"), "");
    ExpectNoLibraryFrames(report);
}

TEST(ConsoleProgram, TheReportShowsTheTextTheProgramAskedFor)
{
    const std::vector<std::string> reports = ConsoleCase("override", kTerminated);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Row(reports[0], "2.5"), "runtime_error");
    EXPECT_EQ(Row(reports[0], "2.6"), "The ledger could not be closed.");
}

TEST(ConsoleProgram, AConsoleItCannotWriteToIsAWarningToItsDeveloperNotALibraryBug)
{
    // A developer's debugger is attached: the library's own failures would leave a bug file beside
    // the program and ask to send it.
    const std::string bugFile = ProgramFolder() + "console_scenario.log";
    DeleteFileA(bugFile.c_str());
    Outcome run;
    RunMode mode;
    mode.debugger = true;
    mode.outputNotWritable = true;
    const std::vector<std::string> reports = ConsoleCase("override", kTerminated, &run, mode);
    ASSERT_TRUE(run.finished) << "no question waits for an answer";
    std::string warning;
    for (const std::string& line : run.debugLines) {
        EXPECT_NE(line.rfind("[ERROR]", 0), 0u) << line;
        if (line.rfind("[WARNING] - Code: eeShowError - ", 0) == 0)
            warning = line;
    }
    EXPECT_TRUE(Has(warning, "Message: \"General 'Console' error.\"")) << warning;
    EXPECT_FALSE(fs::exists(bugFile));
    ASSERT_EQ(reports.size(), 1u) << "the report is kept all the same";
    // The warning names where the exception was raised, as the report does.
    const std::string address = Row(reports[0], "2.2");
    EXPECT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{8}"))) << address;
    EXPECT_NE(address, "00000000");
    EXPECT_TRUE(Has(warning, " - Address: " + address + " - ")) << warning << " / report: " << address;
}

TEST(ConsoleProgram, AnExceptionAHandlerReportedIsNotReportedAgainWhenItEscapes)
{
    // A handler hands it over and throws it on; a boundary's report marks it, and it escapes later
    // after another exception (a module whose options leave boundaries' exceptions alone).
    for (const char* how : {"reported-rethrown", "marked-rethrown"}) {
        const std::vector<std::string> reports = ConsoleCase(how, kTerminated);
        ASSERT_EQ(reports.size(), 1u) << how;
        EXPECT_EQ(Row(reports[0], "2.6"), "negative balance.") << how;
        EXPECT_NE(Named(CallStackRows(reports[0]), "CheckBalance"), "") << how;
    }
}

TEST(ConsoleProgram, ManyTextReportsFromTwoThreadsLeaveTheAssemblerSectionsOn)
{
    const std::vector<std::string> reports = ConsoleCase("call-scryer-log", kTerminated);
    ASSERT_EQ(reports.size(), 2u);
    // The text reports are one repeated report (ReportSections 0x01), counted each time.
    EXPECT_EQ(Row(reports[0], "2.6"), "Remote call failed.");
    EXPECT_EQ(Row(reports[0], "2.8"), "50");
    EXPECT_TRUE(std::regex_search(reports[0], std::regex("Assembler Information:\r\n-+\r\n\r\nRegisters:")))
        << "a text has no code to show";
    // The fault afterwards: the module's ReportSections still has 0x20.
    EXPECT_EQ(Row(reports[1], "2.5"), "EAccessViolation");
    EXPECT_TRUE(Has(reports[1], "Assembler Information:")) << reports[1];
    EXPECT_TRUE(std::regex_search(reports[1], std::regex("EIP: [0-9A-F]{8}"))) << reports[1];
}

// --- web programs

struct CgiResponse {
    std::string status, contentType, contentLength, page;
};

// "Status: ...\r\nContent-Type: ...\r\nContent-Length: n\r\nContent:\r\n\r\n" and the page.
bool ParseCgiResponse(const std::string& text, CgiResponse& response)
{
    size_t at = 0;
    auto line = [&](const std::string& name, std::string& value) {
        if (text.compare(at, name.size(), name) != 0)
            return false;
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        value = text.substr(at + name.size(), end - at - name.size());
        at = end + 2;
        return true;
    };
    std::string content;
    if (line("Status: ", response.status))
        response.status = "Status: " + response.status + "\r\n";
    if (!line("Content-Type: ", response.contentType) || !line("Content-Length: ", response.contentLength) ||
        !line("Content:", content) || text.compare(at, 2, "\r\n") != 0)
        return false;
    response.page = text.substr(at + 2);
    return true;
}

void ExpectErrorPageOfReport(const std::string& page, const std::string& procedure)
{
    EXPECT_EQ(page.rfind("<title>Error occurred</title><html>", 0), 0u) << page.substr(0, 200);
    EXPECT_TRUE(Has(page, "&nbsp;&nbsp;2.5 Type&nbsp;&nbsp;")) << "the report, escaped";
    EXPECT_TRUE(Has(page, "EAccessViolation"));
    EXPECT_TRUE(Has(page, procedure)) << "its call stack";
    EXPECT_TRUE(Has(page, "<input type=button value=\"Ok\" OnClick=\"history.go(-1)\""));
    EXPECT_TRUE(std::regex_search(page, std::regex("<!-- ScryerLog ID: [0-9A-F]{8} -->")));
}

TEST(CgiProgram, ItsClientGetsACompleteResponseWithTheErrorPage)
{
    RunFolder folder("cgi");
    const std::string log = folder.File("quotes.slf");
    const Outcome run = RunScenario(Program("cgi_scenario.exe") + " fault", folder, {"REQUEST_METHOD=GET"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kTerminated);
    CgiResponse response;
    ASSERT_TRUE(ParseCgiResponse(run.out, response)) << run.out.substr(0, 300);
    EXPECT_EQ(run.out.rfind("Status: 200 Error\r\n", 0), 0u) << "nothing before the response";
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_EQ(response.contentLength, std::to_string(response.page.size())) << "the whole page, nothing after it";
    ExpectErrorPageOfReport(response.page, "Price");
    ASSERT_EQ(Reports(log).size(), 1u);
}

TEST(CgiProgram, ThePageItAnsweredWithTravelsWithTheReport)
{
    RunFolder folder("cgipage");
    const std::string log = folder.File("quotes.slf");
    const Outcome run = RunScenario(Program("cgi_scenario.exe") + " page-then-fault", folder, {"REQUEST_METHOD=GET"});
    ASSERT_TRUE(run.finished);
    const std::string page = "Content-Type: text/html\r\n\r\n<html><body><h1>Quote 4711</h1><p>Premium: 120.00</p>"
                             "</body></html>";
    EXPECT_EQ(run.out.rfind(page, 0), 0u);
    // The delivery could not reach its server: its archive stayed, with the last page in it.
    const std::vector<std::string> archives = folder.Files(".zip");
    ASSERT_EQ(archives.size(), 1u);
    const std::optional<std::string> kept = scryer::delivered::ZipEntry(ReadFile(archives[0]), "", ".html");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, page);
}

TEST(WinCgiProgram, ItsOutputFileHoldsTheResponseWithTheErrorPage)
{
    RunFolder folder("wincgi");
    const std::string log = folder.File("orders.slf");
    const std::string settings = folder.File("request.ini"), content = folder.File("request.inp"),
                      output = folder.File("request.out");
    WriteAll(settings,
             "[CGI]\r\nRequest Method=POST\r\nContent Length=0\r\n[System]\r\nOutput File=" + output + "\r\n");
    WriteAll(content, "");
    WriteAll(output, "");
    const Outcome run = RunScenario(
        Program("wincgi_scenario.exe") + " \"" + settings + "\" \"" + content + "\" \"" + output + "\"", folder);
    ASSERT_TRUE(run.finished) << "no dialog waits for a user";
    EXPECT_EQ(run.exitCode, kTerminated);
    CgiResponse response;
    const std::string written = ReadFile(output);
    ASSERT_TRUE(ParseCgiResponse(written, response)) << written.substr(0, 300);
    EXPECT_EQ(response.status, "Status: 200 Error\r\n");
    EXPECT_EQ(response.contentLength, std::to_string(response.page.size()));
    ExpectErrorPageOfReport(response.page, "AddLine");
    EXPECT_EQ(Reports(log).size(), 1u);
}

// The callbacks the host recorded: "[name size]\r\n" bytes "\r\n[end]\r\n".
std::vector<std::pair<std::string, std::string>> Callbacks(const std::string& recorded)
{
    std::vector<std::pair<std::string, std::string>> calls;
    for (size_t at = 0; at < recorded.size() && recorded[at] == '[';) {
        const size_t blank = recorded.find(' ', at), close = recorded.find("]\r\n", at);
        if (blank == std::string::npos || close == std::string::npos || blank > close)
            break;
        const size_t size = std::stoul(recorded.substr(blank + 1, close - blank - 1));
        calls.emplace_back(recorded.substr(at + 1, blank - at - 1), recorded.substr(close + 3, size));
        at = close + 3 + size + std::strlen("\r\n[end]\r\n");
    }
    return calls;
}

TEST(IsapiExtension, TheServersClientGetsTheErrorPageThroughTheControlBlockAndNoDialogOpens)
{
    RunFolder folder("isapi");
    const std::string log = folder.File("quotes.slf");
    const std::string recorded = folder.File("response.txt");
    // A window host: the extension has no console either, only its web server.
    const Outcome run =
        RunScenario(Program("scenario_host_window.exe") + " isapi isapi_scenario.dll \"" + recorded + "\"", folder);
    ASSERT_TRUE(run.finished) << "no dialog waits inside the web server";
    EXPECT_EQ(run.exitCode, kTerminated);
    const auto calls = Callbacks(ReadFile(recorded));
    ASSERT_EQ(calls.size(), 4u) << ReadFile(recorded);
    EXPECT_EQ(calls[0], std::make_pair(std::string("WriteClient"), std::string("<html><body><h1>Quote</h1>")));
    EXPECT_EQ(calls[1], std::make_pair(std::string("Status"), std::string("200 Error")));
    EXPECT_EQ(calls[2].first, "Header");
    CgiResponse response;
    ASSERT_TRUE(ParseCgiResponse(calls[2].second + calls[3].second, response));
    EXPECT_EQ(response.status, "") << "the status goes with the header call";
    EXPECT_EQ(calls[3].first, "WriteClient");
    EXPECT_EQ(response.contentLength, std::to_string(calls[3].second.size()));
    ExpectErrorPageOfReport(calls[3].second, "Rate");
    const std::vector<std::string> reports = Reports(log);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Row(reports[0], "2.3"), "isapi_scenario.dll");
}

// --- modules: a plug-in carrying the library in a host that does not, a server module's error
// codes, plug-ins replaced at the same base

TEST(PluginInAHostWithoutTheLibrary, ItsFaultIsReportedNamedFromThePlugInsDebugData)
{
    RunFolder folder("plugin");
    const std::string log = folder.File("stock.slf");
    const Outcome run =
        RunScenario(Program("scenario_host_console.exe") + " call report_plugin.dll PluginRun fault", folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kTerminated);
    const std::vector<std::string> reports = Reports(log);
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports[0];
    EXPECT_EQ(run.out.rfind("ScryerLog 6.0.14\r\n\r\nApplication:", 0), 0u) << "the host's console shows it";
    EXPECT_EQ(Row(report, "2.3"), "report_plugin.dll");
    const std::vector<std::string> rows = CallStackRows(report);
    EXPECT_TRUE(Has(Named(rows, "Restock"), "|report_plugin.cpp|stock")) << report;
    EXPECT_NE(Named(rows, "Inventory"), "");
    ExpectNoLibraryFrames(report);
}

TEST(ServerModule, AMethodsExceptionBecomesTheErrorCodeAndIsReportedWhereItWasRaised)
{
    RunFolder folder("server");
    const std::string log = folder.File("ledger.slf");
    const Outcome run =
        RunScenario(Program("scenario_host_console.exe") + " orv server_scenario.dll LEDGER.FAIL", folder);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, "result=100 text=Banco 237 sem faixa\r\n");
    const std::vector<std::string> reports = Reports(log);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Row(reports[0], "2.6"), "Banco 237 sem faixa.");
    EXPECT_NE(Named(CallStackRows(reports[0]), "PostRange"), "") << reports[0];

    // Without HandlingOptions 0x40 the boundary's exceptions are the program's own business.
    RunFolder quiet("serverquiet");
    const std::string quietLog = quiet.File("ledger.slf");
    const Outcome silent =
        RunScenario(Program("scenario_host_console.exe") + " orv server_scenario.dll LEDGER.FAIL.QUIET", quiet);
    EXPECT_EQ(silent.out, "result=100 text=Banco 341 sem faixa\r\n");
    EXPECT_TRUE(Reports(quietLog).empty());
}

TEST(ReplacedPlugIn, FramesAreNamedFromTheModuleLoadedNowNotTheOneBeforeAtTheSameBase)
{
    RunFolder folder("replace");
    const std::string log = folder.File("rates.slf");
    const Outcome run = RunScenario(Program("replace_host.exe") + " rate_plugin_a.dll rate_plugin_b.dll", folder);
    EXPECT_EQ(run.exitCode, 0u);
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(run.out, a, std::regex("rate_plugin_a.dll base=(\\w+) result=8"))) << run.out;
    ASSERT_TRUE(std::regex_search(run.out, b, std::regex("rate_plugin_b.dll base=(\\w+) result=8"))) << run.out;
    ASSERT_EQ(a[1], b[1]) << "both at the same base";
    const std::vector<std::string> reports = Reports(log);
    ASSERT_EQ(reports.size(), 2u) << ReadFile(log);
    const std::vector<std::string> first = CallStackRows(reports[0]), second = CallStackRows(reports[1]);
    EXPECT_TRUE(Has(Named(first, "AlphaPrepare"), "|rate_plugin_a.dll")) << reports[0];
    EXPECT_TRUE(Has(Named(second, "BetaLoadTable"), "|rate_plugin_b.dll")) << reports[1];
    EXPECT_NE(Named(second, "BetaCompute"), "");
    EXPECT_FALSE(Has(reports[1], "Alpha")) << "nothing of the unloaded plug-in";
}

// --- leak tracking at a program's end

// Runs a build of the leak program; the reports its end left.
std::vector<std::string> LeakCase(const std::string& program, const std::string& how)
{
    RunFolder folder(program + how);
    const Outcome run = RunScenario(Program(program) + " " + how, folder);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << program << " " << how;
    return Reports(folder.File("leaks.slf"));
}

TEST(LeakTracking, WhatTheRunTimeStaticsAndLiveFramesStillHoldIsNoLeakWhenKnownLeaksAreLeftOut)
{
    // Leak option 0x04: the console stream's locale and words, a static text and main's lines,
    // freed after the library's end, are not reported; a forgotten order is.
    EXPECT_TRUE(LeakCase("leaks_scenario.exe", "none").empty());
    const std::vector<std::string> reports = LeakCase("leaks_scenario.exe", "leak");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Row(reports[0], "2.5"), "EMemoryLeak");
    EXPECT_EQ(Row(reports[0], "2.6"), "Memory Leak: Total size=79 - Count=3.") << "the order, its name and its lines";
    EXPECT_TRUE(std::regex_search(reports[0], std::regex("\\|leaks_scenario\\.cpp *\\|shop *\\|"))) << reports[0];
    // Without 0x04 all of it is listed.
    const std::vector<std::string> all = LeakCase("leaks_scenario_all.exe", "none");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Row(all[0], "2.5"), "EMemoryLeak");
    EXPECT_TRUE(std::regex_search(all[0], std::regex("\\|locale_classes\\.tcc *\\|"))) << "the stream's locale";
}

// --- a window program: the crash demo's

TEST(WindowProgram, TheReportOfAWorkersFaultNamesItsStartAndTheMainThreadAndOnlyTheWorkerEnds)
{
    RunFolder folder("window");
    const std::string log = folder.File("Ledger.slf");
    const Outcome run = RunScenario(Program("scryer_window_demo.exe") + " \"" + log + "\" \"" +
                                        folder.File("dialog.png") + "\" --close",
                                    folder);
    ASSERT_TRUE(run.finished);
    // The library ends the faulted worker alone: the program lives on to see it and ends as its
    // window closes.
    EXPECT_EQ(run.out, "The bookkeeper thread ended with exit code 1; the ledger goes on.\r\n");
    EXPECT_EQ(run.exitCode, 0u) << "the program's own end, not the library's";
    const std::vector<std::string> reports = Reports(log);
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports[0];
    EXPECT_NE(Row(report, "1.1"), "");
    EXPECT_NE(Row(report, "1.6"), "");
    EXPECT_NE(Row(report, "2.3"), "");
    ExpectNoLibraryFrames(report);
    // The worker's block, then the block of the thread that started it: the main thread.
    std::smatch worker, calling;
    ASSERT_TRUE(std::regex_search(report, worker, std::regex("Exception Thread: ID=(\\d+);"))) << report;
    ASSERT_TRUE(std::regex_search(report, calling, std::regex("Calling Thread: ID=(\\d+);[^|]*\\[Main\\]"))) << report;
    EXPECT_NE(worker[1], calling[1]);
    EXPECT_TRUE(fs::exists(folder.File("dialog.png"))) << "the dialog was shown";
}

} // namespace
