// Under Wine: the web programs' error output as their clients see it. A console probe run with
// REQUEST_METHOD writes the CGI answer to its standard output; a window probe run with a WinCGI
// settings file writes its output file; an ISAPI extension answers through a control block whose
// callbacks record every call. The framework adapter gets its page file where it can read it.
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WebOutput.h"
#include "tests/crash_report/scenarios/ScenarioRuns.h"
#include "tests/crash_report/ui/pages/WebProbe.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <httpext.h>

#include <fstream>
#include <iterator>

namespace scryer {
namespace {

// The running test's folder with its trailing backslash kept, which is where the probe programs
// and library are looked up.
std::string Folder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// GetTempPathA's folder ends with a backslash, so the name is simply appended.
std::string TempPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// Reads the file's bytes untranslated; a file that cannot be opened reads as empty, which the rows
// rely on only when a file exists.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The page each probe should make: its report escaped, an empty template, and the fixed number the
// probes install as their page number source.
std::string ExpectedPage()
{
    return BuildHTMLErrorPage(HTMLEscape(webprobe::kReport), "", "Error occurred", webprobe::kPageNumber);
}

// Starts at 0xFFFFFFFF so a probe that could not be started matches none of the expected codes.
struct ProbeRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

// Starts a probe from the test's folder with the given environment block, its standard output and
// error both on one pipe, and collects everything written until the pipe closes.
ProbeRun RunProbe(const std::string& program, const std::string& arguments, const std::string& environment)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    // Only the write end is inherited by the child; an inherited read end would be one more open
    // handle on the pipe in the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // The program path is quoted so a folder with blanks stays one parameter.
    std::string line = "\"" + Folder() + program + "\" " + arguments;
    ProbeRun run;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        const_cast<char*>(environment.c_str()), nullptr, &start, &process)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return run;
    }
    // The parent's copy of the write end must go before reading: while any writer stays open,
    // ReadFile never reports the end of the pipe and the loop below would block.
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read)
        run.output.append(buffer, read);
    // Waits at most 30 seconds; the exit code is read afterwards whatever the wait's result.
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    return run;
}

// With REQUEST_METHOD set the console probe detects CGI, and its exit code carries the detection
// bits plus Written.
TEST(WebOutput, CgiAnswerOnStandardOutputByteForByte)
{
    const ProbeRun cgi = RunProbe("crash_web_probe_console.exe", "", scenario::EnvironmentWithRequestMethod("GET"));
    EXPECT_EQ(cgi.exitCode, DWORD(webprobe::Console | webprobe::Cgi | webprobe::Written));
    const std::string page = ExpectedPage();
    // The whole output is the header with its status line and the page's byte length, then the
    // page, with nothing else on standard output.
    EXPECT_EQ(cgi.output, "Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(page.size()) + "\r\nContent:\r\n\r\n" + page);
    // The report's angle brackets, quotes, CRLF, leading blanks and ampersand appear escaped in
    // the page.
    EXPECT_NE(cgi.output.find("Access violation at &lt;00401003&gt; in &quot;App.exe&quot;<br>\r\n&nbsp;&nbsp;next "
                              "&amp; last"),
              std::string::npos);
    // Without the variable: a console program, no dialogs, nothing written.
    const ProbeRun console =
        RunProbe("crash_web_probe_console.exe", "", scenario::EnvironmentWithRequestMethod(nullptr));
    // Without the variable only the console bit is set and nothing is printed.
    EXPECT_EQ(console.exitCode, DWORD(webprobe::Console));
    EXPECT_EQ(console.output, "");
}

// A window program is a WinCGI program only when the output file its request names exists: the
// page goes into it from its start. A request whose output file is missing is no web program
// (dialogs, nothing made); a file that goes after the detection is made again for the page.
TEST(WebOutput, WinCgiOutputFileFromItsStart)
{
    const std::string ini = TempPath("scryer_wincgi.ini"), out = TempPath("scryer_wincgi_out.txt"),
                      named = TempPath("scryer_wincgi_named.txt"), big = TempPath("scryer_wincgi_big.ini"),
                      empty = TempPath("scryer_wincgi_empty.ini");
    WriteAll(ini, "[CGI]\r\nRequest Method=POST\r\n[System]\r\nOutput File=" + named + "\r\n");
    // A settings file of over 100 KiB, with a valid request method, still leads to dialogs in its
    // row below: it is not read as WinCGI.
    WriteAll(big, "[CGI]\r\nRequest Method=POST\r\n;" + std::string(102400, 'x') + "\r\n");
    // An empty request method makes the program no WinCGI program either.
    WriteAll(empty, "[CGI]\r\nRequest Method=\r\n");
    const std::string page = ExpectedPage();
    // Unlike CGI, the file gets the header with its status line followed by the page.
    const std::string answer = WebResponseHeader(page.size(), true) + page;
    // Written into the output file first; rows that answer must show the answer alone, so the
    // longer old content cannot survive past the page's end.
    const std::string oldAnswer(answer.size() + 500, '#'); // longer than the page
    // RemovedAfterDetection keeps the file for detection and has the probe delete it before
    // writing.
    enum Output { Present, Missing, RemovedAfterDetection };
    const struct {
        std::string Arguments;
        std::string File;
        Output Before;
        DWORD Detected;
        bool Answered;
    } table[] = {
        {"\"" + ini + "\" content \"" + out + "\"", out, Present, webprobe::WinCgi | webprobe::Written, true},
        {"\"" + ini + "\" content", named, Present, webprobe::WinCgi | webprobe::Written, true}, // [System]
        {"\"" + ini + "\" content \"" + out + "\"", out, Missing, webprobe::Dialogs, false},
        {"\"" + ini + "\" content", named, Missing, webprobe::Dialogs, false},
        {"\"" + ini + "\" content \"" + out + "\"", out, RemovedAfterDetection, webprobe::WinCgi | webprobe::Written,
         true},
        {"\"" + big + "\" content \"" + out + "\"", out, Present, webprobe::Dialogs, false},
        {"\"" + empty + "\" content \"" + out + "\"", out, Present, webprobe::Dialogs, false},
        {"\"" + TempPath("scryer_wincgi*.ini") + "\" content \"" + out + "\"", out, Present, webprobe::Dialogs, false},
        {"", out, Present, webprobe::Dialogs, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.Arguments + (row.Before == Missing ? " (no output file)" : ""));
        // Both output files are deleted so each row starts only from the state it sets up.
        DeleteFileA(out.c_str());
        DeleteFileA(named.c_str());
        if (row.Before != Missing)
            WriteAll(row.File, oldAnswer);
        // The probe's flag variable goes in front of the rest of the block, ended by its own NUL,
        // so the block stays a sequence of NUL-terminated entries.
        const std::string environment =
            row.Before == RemovedAfterDetection ? "PROBE_REMOVE_OUTPUT=1" + std::string(1, '\0') : std::string();
        const ProbeRun run = RunProbe("crash_web_probe_window.exe", row.Arguments,
                                      environment + scenario::EnvironmentWithRequestMethod(nullptr));
        EXPECT_EQ(run.exitCode, row.Detected);
        // An answering row must hold the answer; a missing file must not have been created;
        // otherwise the old content must be untouched.
        if (row.Answered)
            EXPECT_EQ(ReadAll(row.File), answer);
        else if (row.Before == Missing)
            EXPECT_EQ(GetFileAttributesA(row.File.c_str()), INVALID_FILE_ATTRIBUTES) << "an output file was made";
        else
            EXPECT_EQ(ReadAll(row.File), oldAnswer);
    }
    // The settings files are made once and removed only here, after all rows.
    for (const std::string& file : {ini, out, named, big, empty})
        DeleteFileA(file.c_str());
}

// A library in a window program is in a console program only while the process has a console;
// in a console program it always is (a CGI host started without a console still writes stdout).
TEST(WebOutput, LibraryJudgesByTheConsoleOrItsHost)
{
    // The window probe's verdict 2 means only while it had a console; the console probe's 7 means
    // before, with and after a console.
    EXPECT_EQ(
        RunProbe("crash_web_probe_window.exe", "--library", scenario::EnvironmentWithRequestMethod(nullptr)).exitCode,
        2u);
    EXPECT_EQ(
        RunProbe("crash_web_probe_console.exe", "--library", scenario::EnvironmentWithRequestMethod(nullptr)).exitCode,
        7u);
}

// --- ISAPI: the extension carries the library, whose hook of its entry captures the request's
// control block (the extension itself never hands it over).

struct EcbLog {
    // Each callback appends one entry, so the order of entries is the order of calls.
    std::vector<std::string> calls;
    std::string written;
    // Set by each write, so after several writes it holds the value seen at the last one.
    bool sendingWhileWriting = false;
} ecbLog;
// Points into the loaded library while the ISAPI test runs, so the write callback can ask it
// during a write; null otherwise.
BOOL(WINAPI* probeSendingError)() = nullptr;

// Records the connection, the request code, the buffer's first *size bytes and the type argument
// read as a NUL-terminated string.
BOOL WINAPI RecordSupportFunction(HCONN connection, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD type)
{
    ecbLog.calls.push_back("ssf " + std::to_string(reinterpret_cast<uintptr_t>(connection)) + " " +
                           std::to_string(request) + " [" + std::string(static_cast<char*>(buffer), *size) + "] [" +
                           reinterpret_cast<char*>(type) + "]");
    return TRUE;
}

BOOL WINAPI RecordWriteClient(HCONN connection, LPVOID buffer, LPDWORD size, DWORD)
{
    ecbLog.calls.push_back("write " + std::to_string(reinterpret_cast<uintptr_t>(connection)) + " " +
                           std::to_string(*size));
    ecbLog.written.append(static_cast<char*>(buffer), *size);
    ecbLog.sendingWhileWriting = probeSendingError && probeSendingError();
    return TRUE;
}

// The extension first writes its own page; the library then sends a status and header through the
// support function with request 3 and writes the error page, all on the same connection.
TEST(WebOutput, IsapiAnswerThroughTheControlBlock)
{
    HMODULE probe = LoadLibraryA((Folder() + "crash_isapi_probe.dll").c_str());
    ASSERT_NE(probe, nullptr);
    auto entry = reinterpret_cast<DWORD(WINAPI*)(EXTENSION_CONTROL_BLOCK*)>(
        reinterpret_cast<void*>(GetProcAddress(probe, "HttpExtensionProc")));
    auto isIsapi = reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeIsISAPI")));
    auto withoutEcb =
        reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeWriteWithoutEcb")));
    probeSendingError =
        reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeSendingError")));
    ASSERT_TRUE(entry && isIsapi && withoutEcb && probeSendingError);
    EXPECT_TRUE(isIsapi());

    EXTENSION_CONTROL_BLOCK ecb{};
    ecb.cbSize = sizeof ecb;
    // A recognisable connection value, so each recorded call shows which connection it used.
    ecb.ConnID = reinterpret_cast<HCONN>(uintptr_t(77));
    ecb.ServerSupportFunction = RecordSupportFunction;
    ecb.WriteClient = RecordWriteClient;
    EXPECT_EQ(entry(&ecb), DWORD(HSE_STATUS_SUCCESS));
    const std::string page = ExpectedPage();
    const std::string own = "<p>the extension's page</p>";
    // The status code the control block reports as 200.
    EXPECT_EQ(ecb.dwHttpStatusCode, 200u);
    const std::vector<std::string> expected = {"write 77 " + std::to_string(own.size()),
                                               "ssf 77 3 [200 Error] [Content-Type: text/html\r\nContent-Length: " +
                                                   std::to_string(page.size()) + "\r\nContent:\r\n\r\n]",
                                               "write 77 " + std::to_string(page.size())};
    EXPECT_EQ(ecbLog.calls, expected);
    EXPECT_EQ(ecbLog.written, own + page);
    // The page's write happened while the library reported it was sending, and the report is
    // cleared once the call returns.
    EXPECT_TRUE(ecbLog.sendingWhileWriting);
    EXPECT_FALSE(probeSendingError());
    // Outside a request there is no control block: nothing written, the failure reported.
    EXPECT_FALSE(withoutEcb());
    auto lastWarning =
        reinterpret_cast<void(WINAPI*)(char*, int)>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeLastWarning")));
    ASSERT_NE(lastWarning, nullptr);
    char warning[128] = {};
    lastWarning(warning, sizeof warning);
    EXPECT_STREQ(warning, "ISAPI: ServerECB = nil");
    // Cleared before the library is unloaded, so no later write can call into freed code.
    probeSendingError = nullptr;
    FreeLibrary(probe);
}

// --- the web framework's adapter

struct FakeFramework : IWebFrameworkAdapter {
    bool there = true;
    std::string folder;
    std::vector<std::string> shown;
    bool present() override { return there; }
    std::string templateDir() override { return folder; }
    bool showMessage(const std::string& text, int mode, const std::string& name) override
    {
        shown.push_back(std::to_string(mode) + "|" + name + "|" + text);
        return true;
    }
};

// The page file goes into the temporary folder, and the framework gets its name relative to its
// template folder (a subfolder of it, hence "..\"); the message text itself stays unescaped while
// the file holds the escaped report and ends with the OK button placeholder.
TEST(WebOutput, FrameworkGetsItsPageFileWhereItReadsTemplates)
{
    FakeFramework fake;
    fake.folder = TempPath("scryer_templates");
    CreateDirectoryA(fake.folder.c_str(), nullptr);
    SetWebFrameworkAdapter(&fake);
    ASSERT_TRUE(ShowIntraWebErrorPage("a<b", "", "Error occurred"));
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0], "2|..\\ScryerLog_IWShowMessage.html|a<b");
    const std::string file = ReadAll(TempPath("ScryerLog_IWShowMessage.html"));
    EXPECT_NE(file.find("a&lt;b"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 10), "{%butnOk%}");
    // Nowhere to write: the framework is asked without a template and the failure names the path.
    fake.shown.clear();
    // A folder that cannot be written: the message is still shown, without a template name, and
    // the warning names the full path.
    fake.folder = "Q:\\nowhere";
    EXPECT_TRUE(ShowIntraWebErrorPage("x", "", "Error occurred"));
    EXPECT_EQ(fake.shown, std::vector<std::string>{"2||x"});
    EXPECT_EQ(LastWarningText(), "IntraWeb: Cannot create the \"Q:\\nowhere\\ScryerLog_IWShowMessage.html\" template.");
    // An absent framework, or no adapter at all, makes the call fail.
    fake.there = false;
    EXPECT_FALSE(ShowIntraWebErrorPage("x", "", "Error occurred"));
    SetWebFrameworkAdapter(nullptr);
    EXPECT_FALSE(ShowIntraWebErrorPage("x", "", "Error occurred"));
    DeleteFileA(TempPath("ScryerLog_IWShowMessage.html").c_str());
    RemoveDirectoryA(TempPath("scryer_templates").c_str());
}

} // namespace
} // namespace scryer
