// A program that carries the library with its own options block (at the file's end) and crashes:
// the delivery options are set at run time on the module's options (the block carries the test
// options: no dialog, no termination, no automatic-crash action), then it writes through a null
// pointer. The processing delivers the report by SMTP and HTTP to the peers whose ports the
// environment names (ORV_SMTP_PORT, ORV_HTTP_PORT).
// Usage: crash_demo <log path (.slf)> [append]   ("append": AppendLastLogs)
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

uint16_t Port(const char* name)
{
    const char* value = std::getenv(name);
    return value ? uint16_t(std::atoi(value)) : 0;
}

// The filter set before the library: after the library's report it ends the process (Wine would
// start a debugger when every filter passes the fault on).
LONG WINAPI EndAfterReport(EXCEPTION_POINTERS*)
{
    std::printf("reported\n");
    std::fflush(stdout);
    ExitProcess(3);
}

__attribute__((noinline)) int WriteThroughNull(volatile int* where)
{
    *where = 1;
    return *where;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    SetUnhandledExceptionFilter(EndAfterReport);
    g_steps.Start();
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(0);
    options.SetLogFolder(argv[1]);
    options.SetSendOptions(
        scryer::SendOption::XmlCopy); // the XML copy; no progress dialog, no result box, no screenshot
    options.SetMailDelivery(2);
    options.SetSmtpServer("127.0.0.1");
    options.SetSmtpServerPort(Port("ORV_SMTP_PORT"));
    options.SetSmtpSender("crash@demo.test");
    options.SetMailRecipients("dev@demo.test");
    options.SetMailSubjectText("Demo crashed");
    options.SetMailBodyText("The report of a crash.");
    options.SetWebDelivery(1);
    options.SetWebAddress("http://127.0.0.1/upload");
    options.SetWebServerPort(Port("ORV_HTTP_PORT"));
    options.SetAppendLastLogs(argc > 2 && std::string(argv[2]) == "append" ? 1 : 0);
    options.EndChange();
    const int result = WriteThroughNull(nullptr);
    g_steps.End();
    return result;
}
