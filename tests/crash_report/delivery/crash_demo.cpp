// A program that carries the library with its own options block (at the file's end) and crashes:
// the delivery options are set at run time on the module's options (the block carries the test
// options: no dialog, no termination, no automatic-crash action), then it writes through a null
// pointer. The processing delivers the report by SMTP and HTTP to the peers whose ports the
// environment names (ORV_SMTP_PORT, ORV_HTTP_PORT). Then the library ends the program with exit
// code 1.
// Usage: crash_demo <log path (.slf)> [append]   ("append": AppendLastLogs)
#include "faulting_program_win.h"

#include <cstdlib>
#include <string>

namespace {

uint16_t Port(const char* name)
{
    const char* value = std::getenv(name);
    return value ? uint16_t(std::atoi(value)) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    scryer::TScryerModuleOptions& options = faulting_program::Start();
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
    const int result = faulting_program::WriteThroughNull(nullptr);
    faulting_program::steps.End();
    return result;
}
