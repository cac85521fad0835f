// A program that carries the library and answers as a web program would: it reports what it
// detected in its exit code and, when it is a CGI or WinCGI program, writes the error page.
// Built twice: as a console program and as a window program.
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WebOutput.h"
#include "tests/crash_report/ui/pages/WebProbe.h"

#include <windows.h>

#include <string>

// "--library": how the ISAPI probe (a library) judges this process while it gains and loses a
// console; bit 0 before, bit 1 with a console, bit 2 after it is gone.
int LibraryVerdicts()
{
    HMODULE library = LoadLibraryA("crash_isapi_probe.dll");
    auto isConsole = library ? reinterpret_cast<BOOL(WINAPI*)()>(
                                   reinterpret_cast<void*>(GetProcAddress(library, "ProbeIsConsole")))
                             : nullptr;
    if (!isConsole)
        return 255;
    int verdicts = isConsole() ? 1 : 0;
    AllocConsole();
    verdicts |= isConsole() ? 2 : 0;
    FreeConsole();
    verdicts |= isConsole() ? 4 : 0;
    return verdicts;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--library")
        return LibraryVerdicts();
    scryer::SetHtmlPageNumberSource([] { return webprobe::kPageNumber; });
    int result = 0;
    result |= scryer::IsConsoleProgram() ? webprobe::Console : 0;
    result |= scryer::IsCGIProgram() ? webprobe::Cgi : 0;
    result |= scryer::IsWinCGIProgram() ? webprobe::WinCgi : 0;
    result |= scryer::CanShowDialogs() ? webprobe::Dialogs : 0;
    if (result & (webprobe::Cgi | webprobe::WinCgi)) {
        // PROBE_REMOVE_OUTPUT: the WinCGI output file goes between the detection and the answer.
        char remove[2] = {};
        if ((result & webprobe::WinCgi) && GetEnvironmentVariableA("PROBE_REMOVE_OUTPUT", remove, sizeof remove))
            DeleteFileA(scryer::WinCgiOutputFile().c_str());
        const std::string page = scryer::GenerateHTML(webprobe::kReport, false, "", "Error occurred");
        result |= scryer::WriteWebErrorPage(page) ? webprobe::Written : 0;
    }
    return result;
}
