// Running the scenario programs as an operator would and watching what they show: the exit code,
// the windows of the program's process (by caption, as they come and go), the files they leave.
#pragma once

#include "tests/crash_report/transports/LoopbackSocket_win.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scenario {

constexpr const char* kWindowProgram = "scryer_scenario_window.exe";
constexpr const char* kConsoleProgram = "scryer_scenario_console.exe";

inline std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of its own under the temporary folder, emptied first.
inline std::string ScratchFolder(const std::string& name)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "scryer_scenario_" + name + "\\";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            DeleteFileA((folder + found.cFileName).c_str());
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A loopback port nobody listens on.
inline uint16_t ClosedPort()
{
    uint16_t port = 0;
    const SOCKET probe = LoopbackSocket(port, false);
    closesocket(probe);
    WSACleanup();
    return port;
}

// This process's environment block with REQUEST_METHOD removed, or set to `requestMethod`.
inline std::string EnvironmentWithRequestMethod(const char* requestMethod)
{
    std::string block;
    char* strings = GetEnvironmentStringsA();
    for (const char* s = strings; *s; s += strlen(s) + 1)
        if (_strnicmp(s, "REQUEST_METHOD=", 15) != 0)
            block.append(s).push_back('\0');
    FreeEnvironmentStringsA(strings);
    if (requestMethod)
        block.append("REQUEST_METHOD=").append(requestMethod).push_back('\0');
    block.push_back('\0');
    return block;
}

struct SeenWindow {
    HWND window;
    std::string caption;
    DWORD firstSeen, lastSeen; // ms since the program started
};

// The visible top-level windows of one process, polled every few milliseconds while it runs.
class WindowWatch {
public:
    explicit WindowWatch(DWORD processId) : process_(processId), start_(GetTickCount()) {}
    ~WindowWatch() { Stop(); }
    void Start()
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                Poll();
                Sleep(10);
            }
        });
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::vector<SeenWindow> Seen() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<SeenWindow> seen;
        for (const auto& [window, entry] : seen_)
            seen.push_back(entry);
        return seen;
    }
    std::vector<SeenWindow> SeenWithCaption(const std::string& caption) const
    {
        std::vector<SeenWindow> found;
        for (const SeenWindow& w : Seen())
            if (w.caption == caption)
                found.push_back(w);
        return found;
    }
    // A visible window of the process with this caption now (null when none).
    HWND Find(const std::string& caption, const char* type = "#32770") const
    {
        Search search{process_, caption, type, nullptr};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND WaitFor(const std::string& caption, DWORD milliseconds) const
    {
        const DWORD until = GetTickCount() + milliseconds;
        do {
            if (HWND found = Find(caption))
                return found;
            Sleep(20);
        } while (GetTickCount() < until);
        return nullptr;
    }
    DWORD Elapsed() const { return GetTickCount() - start_; }

private:
    struct Search {
        DWORD process;
        std::string caption;
        const char* type;
        HWND found;
    };
    static BOOL CALLBACK Match(HWND window, LPARAM data)
    {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char text[256] = {}, type[64] = {};
        GetWindowTextA(window, text, sizeof text);
        GetClassNameA(window, type, sizeof type);
        if (owner == s->process && IsWindowVisible(window) && s->caption == text &&
            (!s->type || s->type == std::string(type))) {
            s->found = window;
            return FALSE;
        }
        return TRUE;
    }
    static BOOL CALLBACK Collect(HWND window, LPARAM data)
    {
        auto* self = reinterpret_cast<WindowWatch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != self->process_ || !IsWindowVisible(window))
            return TRUE;
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        const DWORD now = self->Elapsed();
        std::lock_guard<std::mutex> hold(self->lock_);
        auto [entry, added] = self->seen_.try_emplace(window, SeenWindow{window, text, now, now});
        entry->second.lastSeen = now;
        if (entry->second.caption.empty())
            entry->second.caption = text;
        return TRUE;
    }
    void Poll() { EnumWindows(Collect, reinterpret_cast<LPARAM>(this)); }

    DWORD process_;
    DWORD start_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::map<HWND, SeenWindow> seen_;
};

struct ScenarioRun {
    DWORD exitCode = DWORD(-1);
    bool ended = false;
    DWORD elapsed = 0; // ms from the start to the end
    std::vector<SeenWindow> windows;
};

// Answers every box of the process with this caption (its OK) until the process ends.
inline void AnswerBoxesUntilEnd(DWORD processId, const WindowWatch& watch, const std::string& caption,
                                DWORD timeoutMs = 120000)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    const DWORD until = GetTickCount() + timeoutMs;
    while (process && WaitForSingleObject(process, 50) == WAIT_TIMEOUT && GetTickCount() < until)
        if (HWND box = watch.Find(caption))
            PostMessageA(box, WM_COMMAND, IDOK, 0);
    if (process)
        CloseHandle(process);
}

// Runs `program` (beside this test program) with `arguments`; `drive` is called with the process
// id and the watch while the program runs (it returns when it has done its part). The program's
// standard output goes nowhere; `environment` (a block, or empty for this process's) is its own.
inline ScenarioRun RunScenario(const std::string& program, const std::string& arguments,
                               const std::function<void(DWORD, WindowWatch&)>& drive = {}, DWORD timeoutMs = 120000,
                               const std::string& environment = {})
{
    std::string line = "\"" + ProgramFolder() + program + "\" " + arguments;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    ScenarioRun run;
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                        environment.empty() ? nullptr : const_cast<char*>(environment.c_str()), nullptr,
                                        &startup, &process);
    CloseHandle(nul);
    if (!started)
        return run;
    WindowWatch watch(process.dwProcessId);
    watch.Start();
    if (drive)
        drive(process.dwProcessId, watch);
    run.ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    run.elapsed = watch.Elapsed();
    if (!run.ended)
        TerminateProcess(process.hProcess, 9);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    watch.Stop();
    run.windows = watch.Seen();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

inline std::vector<SeenWindow> WithCaption(const std::vector<SeenWindow>& windows, const std::string& caption)
{
    std::vector<SeenWindow> found;
    for (const SeenWindow& w : windows)
        if (w.caption == caption)
            found.push_back(w);
    return found;
}

} // namespace scenario
