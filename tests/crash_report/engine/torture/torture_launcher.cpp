// The torture launcher: runs each case of the torture program (crash_torture.exe beside it) in
// fresh processes, several times, each under a time limit, and judges what an operator would see:
// the exit code and the reports in the log, read back with the library's own reader (TLogFile).
// Cases that touch neither the desktop nor the per-user folder run in parallel. Prints a table of
// cases, runs and results; exit code 0 when every run of every case passed.
//
// The environment may name prepared folders (Windows paths):
//   TORTURE_FULL      a folder on a tiny file system of its own (the full-disk case; skipped without)
//   TORTURE_READONLY  a folder that cannot be written (the read-only log folder case)
// TORTURE_CASES (a space-separated list of case names) runs only those.
// The delivery cases send the report to peers of the launcher's own on 127.0.0.1: one that takes
// the connection and never answers (HTTP, FTP), one that closes in the middle of SMTP's DATA.
#include "crash_report/base/EnvironmentValue.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/report/TLogFile.h"
#include "tests/crash_report/transports/LoopbackSocket_win.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using scryer::TLogFile;

constexpr int kParallel = 4;
constexpr const char* kLogName = "crash_torture.slf";

using scryer::EnvironmentValue;

// The launcher's folder, where the program and its DLL are too (with a trailing backslash).
std::string ProgramFolder() { return scryer::ExtractFilePath(scryer::ModuleFileName(0)); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

std::string ReadFileBytes(const std::string& path)
{
    return scryer::FileContent(path).value_or("");
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(file);
    return ok;
}

// Deletes the folder's files (not its subfolders).
void EmptyFolder(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A log read back with the library's reader; none when the file is not there (the reader would
// look in the per-user folder instead).
std::unique_ptr<TLogFile> ReadLog(const std::string& path)
{
    if (!Exists(path))
        return nullptr;
    try {
        return std::make_unique<TLogFile>(path, true);
    } catch (const std::exception&) {
        return nullptr;
    }
}

int ReportCount(const std::string& path)
{
    auto log = ReadLog(path);
    return log ? log->Count() : 0;
}

// --- one run of the program

struct Outcome {
    DWORD exitCode = 0;
    bool timedOut = false;
    bool started = false;
    std::string output;
    DWORD milliseconds = 0;
};

Outcome RunProgram(const std::string& program, const std::string& arguments, const std::string& folder, DWORD limitMs)
{
    Outcome outcome;
    const std::string outputPath = folder + "\\output.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION process{};
    const DWORD start = GetTickCount();
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
        CloseHandle(output);
        outcome.output = "cannot start: " + std::to_string(GetLastError());
        return outcome;
    }
    outcome.started = true;
    if (WaitForSingleObject(process.hProcess, limitMs) != WAIT_OBJECT_0) {
        outcome.timedOut = true;
        TerminateProcess(process.hProcess, 0xDEAD);
        WaitForSingleObject(process.hProcess, 10000);
    }
    outcome.milliseconds = GetTickCount() - start;
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(output);
    outcome.output = ReadFileBytes(outputPath);
    return outcome;
}

// --- peers on the loopback

// A TCP peer on 127.0.0.1 with a port of its own. Each connection is served on a thread of its
// own until the client closes it; what the peer saw is counted for the judges.
class LoopbackPeer {
public:
    enum Kind {
        Silent,           // reads what comes, never answers
        SmtpClosesInData, // answers every command, then closes after a piece of DATA's message
    };

    explicit LoopbackPeer(Kind kind) : kind_(kind), listener_(LoopbackSocket(port_))
    {
        if (listener_ != INVALID_SOCKET)
            accepting_ = std::thread([this] { Accept(); });
    }
    ~LoopbackPeer()
    {
        stopping_ = true;
        if (accepting_.joinable())
            accepting_.join();
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
        std::vector<std::thread> serving;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (SOCKET s : open_)
                shutdown(s, SD_BOTH);
            serving.swap(serving_);
        }
        for (std::thread& t : serving)
            t.join();
        WSACleanup();
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }
    bool SawData() const { return sawData_; }

private:
    void Accept()
    {
        while (!stopping_) {
            fd_set waiting;
            FD_ZERO(&waiting);
            FD_SET(listener_, &waiting);
            timeval wait{0, 100000};
            if (select(0, &waiting, nullptr, nullptr, &wait) != 1)
                continue;
            const SOCKET s = accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            ++connections_;
            std::lock_guard<std::mutex> hold(lock_);
            open_.push_back(s);
            serving_.emplace_back([this, s] { Serve(s); });
        }
    }
    static void Say(SOCKET s, const char* text) { send(s, text, int(std::strlen(text)), 0); }
    // One line up to LF; false when the connection ended.
    static bool Line(SOCKET s, std::string& line)
    {
        line.clear();
        for (char c = 0; recv(s, &c, 1, 0) == 1;) {
            if (c == '\n')
                return true;
            line += c;
        }
        return false;
    }
    void Serve(SOCKET s)
    {
        char buffer[4096];
        if (kind_ == SmtpClosesInData) {
            Say(s, "220 peer ready\r\n");
            for (std::string line; Line(s, line);) {
                if (line.rfind("DATA", 0) == 0) {
                    sawData_ = true;
                    Say(s, "354 go on\r\n");
                    recv(s, buffer, sizeof buffer, 0);
                    break; // the rest of the message is left unread: the close resets the connection
                }
                Say(s, "250 ok\r\n");
            }
        } else {
            while (recv(s, buffer, sizeof buffer, 0) > 0) {
            }
        }
        std::lock_guard<std::mutex> hold(lock_);
        open_.erase(std::remove(open_.begin(), open_.end(), s), open_.end());
        closesocket(s);
    }

    Kind kind_;
    uint16_t port_ = 0; // before the listener, which sets it
    SOCKET listener_;
    std::atomic<int> connections_{0};
    std::atomic<bool> sawData_{false}, stopping_{false};
    std::mutex lock_;
    std::vector<SOCKET> open_;
    std::vector<std::thread> serving_;
    std::thread accepting_;
};

// --- what the runs are judged by

struct Run {
    std::string folder;    // the run's own folder
    std::string program;   // the program started, crash_torture.exe beside the launcher unless prepared otherwise
    std::string arguments; // the log folder the program is given, its run folder unless prepared otherwise
    std::string extra;     // arguments a preparation adds after the case's own
    std::shared_ptr<LoopbackPeer> peer; // the peer a preparation started for the run
    Outcome outcome;
    std::string log;    // the log the reports are expected in
    std::vector<std::string> notes;
    int reports = -1;
};

using Judge = std::function<void(Run&)>;
using Prepare = std::function<void(Run&)>;

struct Case {
    std::string name;
    std::string fault;     // what the program does (its first argument); the name when empty
    std::string arguments; // after the case name: {log} stands for the log folder
    int runs = 3;
    bool alone = false; // shares the per-user folder or the desktop: never beside another case
    DWORD limitMs = 60000;
    Prepare prepare;
    std::vector<Judge> judges;
    std::string skip; // why the case cannot run here
};

void Fail(Run& run, const std::string& text) { run.notes.push_back(text); }

Judge ExitCode(DWORD expected)
{
    return [expected](Run& run) {
        if (run.outcome.timedOut)
            Fail(run, "timed out");
        else if (run.outcome.exitCode != expected) {
            char text[64];
            std::snprintf(text, sizeof text, "exit code %lX, not %lX", static_cast<unsigned long>(run.outcome.exitCode),
                          static_cast<unsigned long>(expected));
            Fail(run, text);
        }
    };
}

Judge Reports(int expected)
{
    return [expected](Run& run) {
        run.reports = ReportCount(run.log);
        if (run.reports != expected)
            Fail(run, std::to_string(run.reports) + " reports, not " + std::to_string(expected));
    };
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every report is whole: the exception's address and module (unless it lies in none, as a call
// through a bad pointer does), type and message, its ID, the named function in the call stack,
// and an XML form.
Judge Complete(const std::string& type, const std::string& message, const std::string& function,
               bool inModule = true)
{
    return [=](Run& run) {
        auto log = ReadLog(run.log);
        if (!log)
            return;
        for (int i = 0; i < log->Count(); ++i) {
            const std::string where = "report " + std::to_string(i + 1) + ": ";
            const std::string gotType = log->GetField("2.5", i);
            if (!Contains(gotType, type))
                Fail(run, where + "type \"" + gotType + "\"");
            if (!Contains(log->GetField("2.6", i), message))
                Fail(run, where + "message \"" + log->GetField("2.6", i) + "\"");
            if (inModule && log->GetField("2.2", i).empty())
                Fail(run, where + "no address");
            if (inModule && log->GetField("2.3", i).empty())
                Fail(run, where + "no module");
            if (log->GetField("2.7", i).size() != 4)
                Fail(run, where + "no exception ID");
            if (!function.empty() && !Contains(log->CallStackSection(i), function))
                Fail(run, where + function + " not in the call stack");
        }
        const std::string xml = log->ReportsToXML();
        int forms = 0;
        for (size_t at = xml.find("<CallStack"); at != std::string::npos; at = xml.find("<CallStack", at + 1))
            ++forms;
        if (forms != log->Count())
            Fail(run, std::to_string(forms) + " XML forms of " + std::to_string(log->Count()) + " reports");
    };
}

// The exception thread's header, "*Exception Thread: ID=<id>"; 0 when there is none.
unsigned long ExceptionThreadId(const std::string& stack)
{
    const size_t at = stack.find("*Exception Thread: ID=");
    return at == std::string::npos ? 0 : std::strtoul(stack.c_str() + at + 22, nullptr, 10);
}

// Each report heads exactly one thread as the exception thread, a different one in each report,
// and that thread is not the main thread.
Judge OneExceptionThreadEach(bool secondary)
{
    return [secondary](Run& run) {
        auto log = ReadLog(run.log);
        if (!log)
            return;
        std::set<unsigned long> threads;
        for (int i = 0; i < log->Count(); ++i) {
            const std::string stack = log->CallStackSection(i);
            size_t headers = 0;
            for (size_t at = stack.find("*Exception Thread"); at != std::string::npos;
                 at = stack.find("*Exception Thread", at + 1))
                ++headers;
            if (headers != 1)
                Fail(run, "report " + std::to_string(i + 1) + " heads " + std::to_string(headers) +
                              " exception threads");
            const size_t line = stack.find("*Exception Thread");
            if (secondary && line != std::string::npos && Contains(stack.substr(line, stack.find('\r', line) - line), "[Main]"))
                Fail(run, "report " + std::to_string(i + 1) + " heads the main thread as the exception thread");
            threads.insert(ExceptionThreadId(stack));
        }
        if (int(threads.size()) != log->Count())
            Fail(run, std::to_string(threads.size()) + " exception threads in " + std::to_string(log->Count()) +
                          " reports");
    };
}

Judge OutputHas(const std::string& text)
{
    return [text](Run& run) {
        if (!Contains(run.outcome.output, text))
            Fail(run, "output lacks \"" + text + "\"");
    };
}

Judge OutputLacks(const std::string& text)
{
    return [text](Run& run) {
        if (Contains(run.outcome.output, text))
            Fail(run, "output holds \"" + text + "\"");
    };
}

// The program ended between `atLeastMs` and `atMostMs` after it started.
Judge Took(DWORD atLeastMs, DWORD atMostMs)
{
    return [=](Run& run) {
        const DWORD ms = run.outcome.milliseconds;
        if (ms < atLeastMs || ms > atMostMs)
            Fail(run, "ended after " + std::to_string(ms) + " ms, not within " + std::to_string(atLeastMs) + " to " +
                          std::to_string(atMostMs) + " ms");
    };
}

// The report's archive is left in the log's folder (the folder of unsent reports), a zip file.
Judge KeptArchive()
{
    return [](Run& run) {
        int kept = 0;
        for (const std::string& name : FolderFiles(run.folder))
            if (name.rfind("BugReport", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0 &&
                ReadFileBytes(run.folder + "\\" + name).rfind("PK\x03\x04", 0) == 0)
                ++kept;
        if (kept != 1)
            Fail(run, std::to_string(kept) + " archives kept as unsent, not 1");
    };
}

// The delivery reached the run's peer: a connection, and DATA when the peer speaks SMTP.
Judge PeerReached(bool data)
{
    return [data](Run& run) {
        if (!run.peer || run.peer->Connections() != 1)
            Fail(run, "the peer saw " + std::to_string(run.peer ? run.peer->Connections() : 0) + " connections, not 1");
        else if (data && !run.peer->SawData())
            Fail(run, "the mail never reached DATA");
    };
}

// --- logs the cases start from

std::mutex g_baseLock;
std::string g_baseLog;

// The log one real fault leaves (made once, by the program itself).
std::string BaseLog(const std::string& scratch)
{
    std::lock_guard<std::mutex> hold(g_baseLock);
    if (g_baseLog.empty()) {
        const std::string folder = scratch + "_base";
        MakeFolder(folder);
        RunProgram(ProgramFolder() + "crash_torture.exe", "null-write \"" + folder + "\"", folder, 60000);
        g_baseLog = ReadFileBytes(folder + "\\" + kLogName);
    }
    return g_baseLog;
}

// The per-user folder the library falls back to, emptied of this program's log before each run.
std::string PerUserLog() { return scryer::ScryerUserFolder() + "\\" + kLogName; }

// Fills the file system that holds folder until nothing more fits.
void FillUp(const std::string& folder)
{
    HANDLE file = CreateFileA((folder + "\\filler.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::vector<char> chunk(65536, 'f');
    for (DWORD size : {65536u, 4096u, 1u}) {
        DWORD put = 0;
        while (WriteFile(file, chunk.data(), size, &put, nullptr) && put == size) {
        }
    }
    CloseHandle(file);
}

// Flips the last byte of the copied program: the magic that marks its options block.
bool CopyWithDamagedMagic(const std::string& folder)
{
    std::string bytes = ReadFileBytes(ProgramFolder() + "crash_torture.exe");
    if (bytes.size() < 4)
        return false;
    bytes.back() = char(bytes.back() ^ 0x01);
    return WriteFileBytes(folder + "\\crash_torture.exe", bytes);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    auto add = [&](Case c) { cases.push_back(std::move(c)); };
    auto fault = [&](const std::string& name, DWORD exitCode, const std::string& type, const std::string& message,
                     const std::string& function, bool inModule = true) {
        Case c;
        c.name = name;
        c.judges = {ExitCode(exitCode), Reports(1), Complete(type, message, function, inModule)};
        add(std::move(c));
    };
    const std::string av = "EAccessViolation";
    fault("null-read", 1, av, "Read of address 00000000", "TortureReadAt");
    fault("null-write", 1, av, "Write of address 00000000", "TortureWriteAt");
    fault("null-exec", 1, av, "Read of address 00000000", "TortureCallAt", false);
    fault("wild-read", 1, av, "Read of address", "TortureReadAt");
    fault("wild-write", 1, av, "Write of address", "TortureWriteAt");
    fault("wild-exec", 1, av, "Read of address", "TortureCallAt", false);
    fault("div-zero", 1, "EDivByZero", "Division by zero", "TortureDivide");
    fault("illegal-instruction", 1, "EExternalException", "C000001D", "TortureIllegalInstruction");
    fault("breakpoint", 1, "EExternalException", "80000003", "TortureBreakpoint");
    fault("stack-overflow", 1, "EStackOverflow", "Stack overflow", "TortureRecurse");
    fault("noexcept-terminate", 1, "runtime_error", "escaped a noexcept function", "TortureThrowFromNoexcept");
    fault("fault-in-catch", 1, av, "Write of address 00000000", "TortureFaultInCatch");
    fault("throw-int", 1, "EExternalException", "int", "TortureThrowInt");
    fault("abort", 3, "EExternalException", "abort", "");
    fault("throw-while-unwinding", 1, "logic_error", "thrown while unwinding", "ThrowsWhenDestroyed");
    fault("subscriber-throws", 1, av, "Write of address 00000000", "TortureWriteAt");
    fault("subscriber-faults", 1, av, "Write of address 00000000", "TortureWriteAt");
    for (Case& c : cases)
        if (c.name.rfind("subscriber-", 0) == 0)
            c.judges.push_back(OutputHas("subscriber runs"));

    // Secondary threads end alone, with exit code 1 (the program then ends with 0).
    auto thread = [&](const std::string& name, const std::string& type, const std::string& message,
                      const std::string& function) {
        Case c;
        c.name = name;
        c.judges = {ExitCode(0), Reports(1), Complete(type, message, function), OneExceptionThreadEach(true)};
        add(std::move(c));
    };
    thread("thread-fault", av, "Write of address 00000000", "TortureWriteAt");
    thread("throw-int-thread", "EExternalException", "int", "TortureThrowInt");
    thread("throw-createthread", "runtime_error", "escaped its thread", "TortureThrowRuntimeError");
    thread("throw-beginthreadex", "runtime_error", "escaped its thread", "TortureThrowRuntimeError");

    // Many threads fault at once: one report each.
    for (const char* name : {"threads", "threads-own-filter"})
        for (int count : {2, 16, 64}) {
            Case c;
            c.name = std::string(name) + "-" + std::to_string(count);
            c.fault = name;
            c.arguments = std::to_string(count);
            c.limitMs = 240000;
            c.runs = count == 64 ? 2 : 3;
            c.judges = {ExitCode(0), Reports(count), Complete(av, "Write of address 00000000", "TortureWriteAt"),
                        OneExceptionThreadEach(true)};
            if (std::string(name) == "threads-own-filter")
                c.judges.push_back(OutputHas("own filter called " + std::to_string(count) + " times"));
            add(std::move(c));
        }
    {
        // Handled exceptions reported when asked for at run time.
        Case c;
        c.name = "handled-main";
        c.judges = {ExitCode(0), Reports(1), Complete("runtime_error", "filtered as handled", "TortureThrowRuntimeError"),
                    OutputHas("handled event"), OutputLacks("exception event")};
        add(c);
        c.name = "handled-thread";
        add(c);
    }
    {
        Case c;
        c.name = "low-memory";
        c.arguments = "48";
        c.judges = {ExitCode(1), OutputHas("address space left: 48 pieces of 1 MB"), Reports(1),
                    Complete(av, "Write of address 00000000", "TortureWriteAt")};
        add(std::move(c));
    }
    {
        // A DLL carrying the library faults in its DllMain: the load fails, the report is in its log.
        Case c;
        c.name = "dllmain-fault";
        c.prepare = [](Run& run) { run.log = run.folder + "\\crash_torture_module.slf"; };
        c.judges = {ExitCode(0), Reports(1),
                    Complete(av, "Write of address 00000000", "TortureModuleWriteAt")};
        add(std::move(c));
    }
    {
        // A damaged log: the pieces without a table are dropped, the report stored beside the rest.
        Case c;
        c.name = "damaged-log";
        c.fault = "null-write";
        c.prepare = [](Run& run) {
            const std::string base = BaseLog(run.folder);
            WriteFileBytes(run.log, std::string("\x01\x02 no report here\r\n\r\n\r\n\r\n") + base +
                                        "torn \x7f\r\n\r\n\r\n\r\n");
        };
        c.judges = {ExitCode(1), Reports(2), Complete(av, "Write of address 00000000", "TortureWriteAt")};
        add(std::move(c));
    }
    {
        // A huge log (some 10 MB): loaded, added to and written back whole.
        Case c;
        c.name = "huge-log";
        c.fault = "null-write";
        c.limitMs = 120000;
        c.prepare = [](Run& run) {
            const std::string base = BaseLog(run.folder);
            std::string huge;
            while (huge.size() < 10u << 20)
                huge += base;
            WriteFileBytes(run.log, huge);
            run.reports = ReportCount(run.log);
            run.notes.clear();
        };
        c.judges = {ExitCode(1), [](Run& run) {
                        const int before = run.reports;
                        Reports(before + 1)(run);
                    }};
        add(std::move(c));
    }
    // Folders the log cannot be written to: the report goes to the per-user folder.
    auto fallback = [&](const std::string& name, std::function<std::string(Run&)> folder, const std::string& skip) {
        Case c;
        c.name = name;
        c.fault = "null-write";
        c.alone = true;
        c.skip = skip;
        c.prepare = [folder](Run& run) {
            DeleteFileA(PerUserLog().c_str());
            run.arguments = folder(run);
            run.log = PerUserLog();
        };
        c.judges = {ExitCode(1), Reports(1), Complete(av, "Write of address 00000000", "TortureWriteAt")};
        add(std::move(c));
    };
    fallback("missing-folder", [](Run& run) { return run.folder + "\\missing\\deeper"; }, "");
    const std::string readOnly = EnvironmentValue("TORTURE_READONLY");
    fallback("readonly-folder", [readOnly](Run&) { return readOnly; },
             readOnly.empty() ? "no read-only folder prepared (TORTURE_READONLY)" : "");
    {
        // A full disk: the log there reads as before, the report is in the per-user folder.
        const std::string full = EnvironmentValue("TORTURE_FULL");
        Case c;
        c.name = "full-disk";
        c.fault = "null-write";
        c.alone = true;
        c.skip = full.empty() ? "no private mount namespace with a tiny file system here (TORTURE_FULL)" : "";
        c.prepare = [full](Run& run) {
            const std::string base = BaseLog(run.folder);
            EmptyFolder(full);
            WriteFileBytes(full + "\\" + kLogName, base);
            FillUp(full);
            DeleteFileA(PerUserLog().c_str());
            run.arguments = full;
            run.log = PerUserLog();
        };
        c.judges = {ExitCode(1), Reports(1), Complete(av, "Write of address 00000000", "TortureWriteAt"),
                    [full](Run& run) {
                        if (ReadFileBytes(full + "\\" + kLogName) != BaseLog(run.folder))
                            Fail(run, "the full disk's log changed");
                        std::vector<std::string> files = FolderFiles(full);
                        if (files != std::vector<std::string>{kLogName, "filler.bin"})
                            Fail(run, std::to_string(files.size()) + " files left on the full disk");
                    }};
        add(std::move(c));
    }
    {
        // Delivery to a peer that fails it: the program ends once the network time-out (set in
        // its options, else their default) has bounded the wait, or at once when the peer
        // closes; the report's archive is kept as unsent either way.
        const struct {
            const char* name;
            const char* how;
            LoopbackPeer::Kind peer;
            DWORD timeoutMs; // 0: the options' default, 30 s
            bool waits;      // ends by the time-out (else at once)
        } deliveries[] = {
            {"deliver-http-silent", "http", LoopbackPeer::Silent, 3000, true},
            {"deliver-http-default", "http", LoopbackPeer::Silent, 0, true},
            {"deliver-ftp-silent", "ftp", LoopbackPeer::Silent, 3000, true},
            {"deliver-smtp-closes", "smtp", LoopbackPeer::SmtpClosesInData, 0, false},
        };
        constexpr DWORD kDefaultTimeoutMs = 30000, kMarginMs = 15000;
        for (const auto& d : deliveries) {
            const DWORD bound = d.timeoutMs ? d.timeoutMs : kDefaultTimeoutMs;
            Case c;
            c.name = d.name;
            c.fault = "deliver";
            c.runs = d.timeoutMs || !d.waits ? 3 : 1;
            c.limitMs = bound + 60000;
            const std::string how = d.how;
            const LoopbackPeer::Kind kind = d.peer;
            const DWORD timeoutMs = d.timeoutMs;
            c.prepare = [how, kind, timeoutMs](Run& run) {
                run.peer = std::make_shared<LoopbackPeer>(kind);
                if (!run.peer->Port())
                    Fail(run, "the peer cannot listen");
                run.extra = how + " " + std::to_string(run.peer->Port()) + " " + std::to_string(timeoutMs);
            };
            c.judges = {ExitCode(1), Reports(1), d.waits ? Took(bound, bound + kMarginMs) : Took(0, bound / 2),
                        KeptArchive(), PeerReached(!d.waits)};
            add(std::move(c));
        }
    }
    {
        // The options block's magic damaged: the library is inactive, the program that sets its
        // options at the start runs on.
        Case c;
        c.name = "options-at-start";
        c.prepare = [](Run& run) {
            if (!CopyWithDamagedMagic(run.folder))
                Fail(run, "cannot copy the program");
            run.program = run.folder + "\\crash_torture.exe";
        };
        c.judges = {ExitCode(0), Reports(0), OutputHas("started")};
        add(std::move(c));
    }
    return cases;
}

// --- running and the table

struct CaseResult {
    std::vector<Run> runs;
    DWORD milliseconds = 0;
};

struct Job {
    size_t caseIndex;
    int runIndex;
};

std::string g_work;

void RunOne(const Case& c, int index, Run& run)
{
    run.folder = g_work + "\\" + c.name + "_" + std::to_string(index + 1);
    MakeFolder(run.folder);
    EmptyFolder(run.folder);
    run.log = run.folder + "\\" + kLogName;
    run.arguments = run.folder;
    run.program = ProgramFolder() + "crash_torture.exe";
    if (c.prepare)
        c.prepare(run);
    const std::vector<std::string> prepared = run.notes;
    run.notes.clear();
    std::string arguments = (c.fault.empty() ? c.name : c.fault) + " \"" + run.arguments + "\"";
    if (!c.arguments.empty())
        arguments += " " + c.arguments;
    if (!run.extra.empty())
        arguments += " " + run.extra;
    run.outcome = RunProgram(run.program, arguments, run.folder, c.limitMs);
    for (const Judge& judge : c.judges)
        judge(run);
    run.peer.reset();
    run.notes.insert(run.notes.begin(), prepared.begin(), prepared.end());
}

} // namespace

int main()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    g_work = std::string(temp) + "crash_torture_" + std::to_string(GetCurrentProcessId());
    RemoveTree(g_work);
    MakeFolder(g_work);
    const std::vector<Case> cases = Cases();
    std::set<std::string> only;
    {
        std::istringstream names(EnvironmentValue("TORTURE_CASES"));
        for (std::string name; names >> name;)
            only.insert(name);
    }
    std::vector<CaseResult> results(cases.size());
    std::vector<Job> parallel, alone;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].skip.empty() || (!only.empty() && !only.count(cases[i].name)))
            continue;
        results[i].runs.resize(size_t(cases[i].runs));
        for (int r = 0; r < cases[i].runs; ++r)
            (cases[i].alone ? alone : parallel).push_back({i, r});
    }
    const DWORD start = GetTickCount();
    std::atomic<size_t> next{0};
    std::mutex timing;
    auto work = [&](const std::vector<Job>& jobs) {
        for (size_t j; (j = next++) < jobs.size();) {
            const Job& job = jobs[j];
            const DWORD began = GetTickCount();
            RunOne(cases[job.caseIndex], job.runIndex, results[job.caseIndex].runs[size_t(job.runIndex)]);
            std::lock_guard<std::mutex> hold(timing);
            results[job.caseIndex].milliseconds += GetTickCount() - began;
        }
    };
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < kParallel; ++w)
            workers.emplace_back(work, std::cref(parallel));
        for (std::thread& worker : workers)
            worker.join();
    }
    next = 0;
    work(alone);

    int failed = 0;
    std::printf("%-24s %5s %7s %-12s %-14s %8s  %s\n", "case", "runs", "passed", "reports", "exit codes", "seconds",
                "notes");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (!only.empty() && !only.count(c.name))
            continue;
        if (!c.skip.empty()) {
            std::printf("%-24s %5s %7s %-12s %-14s %8s  skipped: %s\n", c.name.c_str(), "-", "-", "-", "-", "-",
                        c.skip.c_str());
            continue;
        }
        int passed = 0;
        std::string reports, codes, notes;
        for (const Run& run : results[i].runs) {
            passed += run.notes.empty();
            reports += (reports.empty() ? "" : ",") + std::to_string(run.reports);
            char code[16];
            std::snprintf(code, sizeof code, "%lX", static_cast<unsigned long>(run.outcome.exitCode));
            codes += (codes.empty() ? "" : ",") + std::string(run.outcome.timedOut ? "T" : code);
            for (const std::string& note : run.notes)
                if (!Contains(notes, note))
                    notes += (notes.empty() ? "" : "; ") + note;
        }
        failed += passed != int(results[i].runs.size());
        std::printf("%-24s %5zu %7d %-12s %-14s %8.1f  %s\n", c.name.c_str(), results[i].runs.size(), passed,
                    reports.c_str(), codes.c_str(), results[i].milliseconds / 1000.0, notes.c_str());
    }
    std::printf("%d case(s) failed; %.1f s in all\n", failed, (GetTickCount() - start) / 1000.0);
    for (size_t i = 0; i < cases.size(); ++i)
        for (const Run& run : results[i].runs)
            if (!run.notes.empty())
                std::printf("--- %s (%s):\n%s\n", cases[i].name.c_str(), run.folder.c_str(), run.outcome.output.c_str());
    std::fflush(stdout);
    if (failed == 0)
        RemoveTree(g_work); // a failed run's folders stay for a look
    return failed == 0 ? 0 : 1;
}
