// The program that bench_fault_report_wine starts once per measurement: it carries the library
// with its options block (no dialog, no termination, no automatic-crash action), writes through a
// null pointer, and its own unhandled-exception filter, set before the library starts and so run
// after the library's report, prints the milliseconds from the fault to there once the report log
// exists. It passes the fault on: the library then ends the program with exit code 1.
// With "window" it shows a window first, as a program with a user interface has: its display is
// then in use before the fault.
// Usage: bench_fault_report_child <log folder> [window]
#include "tests/crash_report/delivery/faulting_program_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string g_logFolder;
LARGE_INTEGER g_faultAt;

// A report log of this program in the folder.
bool LogWritten()
{
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((g_logFolder + "\\*.slf").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return found.nFileSizeLow > 0 || found.nFileSizeHigh > 0;
}

LONG WINAPI AfterReport(EXCEPTION_POINTERS*)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (LogWritten())
        std::printf("%.3f\n", double(now.QuadPart - g_faultAt.QuadPart) * 1000.0 / double(frequency.QuadPart));
    else
        std::printf("no log\n");
    std::fflush(stdout);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    g_logFolder = argv[1];
    if (argc > 2 && std::string(argv[2]) == "window") {
        CreateWindowA("STATIC", "child", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                      nullptr);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    SetUnhandledExceptionFilter(AfterReport);
    scryer::TScryerModuleOptions& options = faulting_program::Start();
    options.SetLogFolder(g_logFolder);
    options.EndChange();
    QueryPerformanceCounter(&g_faultAt);
    const int result = faulting_program::WriteThroughNull(nullptr);
    faulting_program::steps.End();
    return result;
}
