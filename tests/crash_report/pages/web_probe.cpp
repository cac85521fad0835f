// A program that carries the library and answers as a web program would: it reports what it
// detected in its exit code and, when it is a CGI or WinCGI program, writes the error page.
// Built twice: as a console program and as a window program.
#include "crash_report/WebErrorPage.h"
#include "crash_report/WebOutput.h"
#include "tests/crash_report/pages/WebProbe.h"

int main()
{
    scryer::SetHtmlPageNumberSource([] { return webprobe::kPageNumber; });
    int result = 0;
    result |= scryer::IsConsoleProgram() ? webprobe::Console : 0;
    result |= scryer::IsCGIProgram() ? webprobe::Cgi : 0;
    result |= scryer::IsWinCGIProgram() ? webprobe::WinCgi : 0;
    result |= scryer::CanShowDialogs() ? webprobe::Dialogs : 0;
    if (result & (webprobe::Cgi | webprobe::WinCgi)) {
        const std::string page = scryer::GenerateHTML(webprobe::kReport, false, "", "Error occurred");
        result |= scryer::WriteWebErrorPage(page) ? webprobe::Written : 0;
    }
    return result;
}
