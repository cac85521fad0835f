/*
 * Records the start folder and ends the process, optionally relaunching it first.
 * RecordStartFolder has to run early so that a restart reuses that folder; otherwise StartFolder
 * falls back to the executable's folder. EndProgram reuses the current start-up information and
 * then terminates this process with code 1.
 */
#include "crash_report/base/EndProgram.h"

#include "crash_report/base/FileHelpers.h"

#include <windows.h>

namespace scryer {
namespace {

char g_startFolder[MAX_PATH + 1];

bool RunsInLibrary()
{
    HMODULE own = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&RunsInLibrary), &own);
    // A failed module lookup leaves own null, which counts as not running in a library.
    return own && own != GetModuleHandleA(nullptr);
}

} // namespace

void RecordStartFolder()
{
    const DWORD length = GetCurrentDirectoryA(sizeof g_startFolder, g_startFolder);
    // On failure, or when the path does not fit, the folder stays unrecorded rather than being
    // stored truncated.
    if (length == 0 || length >= sizeof g_startFolder)
        g_startFolder[0] = 0;
}

std::string StartFolder()
{
    if (g_startFolder[0])
        return g_startFolder;
    const std::string program = ModuleFileName(0);
    const size_t slash = program.find_last_of('\\');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

void EndProgram(bool restart)
{
    if (restart) {
        std::string line = RestartCommandLine(GetCommandLineA(), RunsInLibrary());
        const std::string folder = StartFolder();
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        PROCESS_INFORMATION started = {};
        // The command line is passed as a writable buffer because CreateProcessA may change it.
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                           NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        }
    }
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1); // not reached; TerminateProcess of this process does not return
}

} // namespace scryer
