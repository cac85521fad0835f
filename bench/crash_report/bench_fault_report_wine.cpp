// From a fault to its report in the log (.slf): a program carrying the library writes through a
// null pointer (bench_fault_report_child, started afresh for every measurement) and tells how long
// its fault took to reach its own filter behind the library's, the report log written; the library
// then ends it with exit code 1. The desktop is up before the first measurement, as on a machine a
// user works at. The program faults without a window of its own (0), whose report is the first use
// of its display, and with one (1), as a program with a user interface. Run under Wine with
// cmake/wine-run.sh.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.erase(folder.find_last_of("\\/") + 1);
}

// A window of this process brings up the desktop, which the child's windows then share.
void DesktopUp()
{
    static const HWND window = [] {
        const HWND w = CreateWindowA("STATIC", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                     nullptr, nullptr, nullptr);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        return w;
    }();
    benchmark::DoNotOptimize(window);
}

// Runs the child; its report of milliseconds from the fault to the log, or a negative value (no
// log, or the child did not end as the library ends a main thread's fault).
double FaultToLog(const std::string& logFolder, bool withWindow)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command =
        "\"" + ProgramFolder() + "bench_fault_report_child.exe\" \"" + logFolder + "\"" + (withWindow ? " window" : "");
    PROCESS_INFORMATION process = {};
    const bool started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    std::string output;
    DWORD exitCode = 0;
    if (started) {
        char buffer[256];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    char* end = nullptr;
    const double ms = std::strtod(output.c_str(), &end);
    return end != output.c_str() && exitCode == 1 ? ms : -1;
}

void BM_FaultToReportLog(benchmark::State& state)
{
    DesktopUp();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "scryer_bench_fault_report";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string log = folder + "\\bench_fault_report_child.slf";
    static const double first = FaultToLog(folder, false); // loads what later starts find ready
    benchmark::DoNotOptimize(first);
    for (auto _ : state) {
        DeleteFileA(log.c_str());
        const double ms = FaultToLog(folder, state.range(0) != 0);
        if (ms < 0) {
            state.SkipWithError("the child wrote no report log or did not end with exit code 1");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    DeleteFileA(log.c_str());
}
// One start per repetition: the median is of single faults, one slow start of the system's moving
// no other measurement.
BENCHMARK(BM_FaultToReportLog)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
