// A CGI program carrying the library (slgen: the send dialog's style, so the page carries the
// report; a web delivery that cannot reach its server, kept as an unsent archive with the last
// page beside its log quotes.slf where it runs). A web server runs it with REQUEST_METHOD set and sends its
// standard output to the client. The first parameter names the case:
//   fault            fails before answering: the client gets the library's error page
//   page-then-fault  answers with its own page first, then fails (the page goes with the report)
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace quotes {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

constexpr const char* kPage = "<html><body><h1>Quote 4711</h1><p>Premium: 120.00</p></body></html>";

struct Quote {
    double* premium = nullptr; // never filled in: the fault
};

__attribute__((noinline)) void Price(Quote& quote) { *quote.premium = 120.0; }
__attribute__((noinline)) void Answer(Quote& quote) { Price(quote); }

} // namespace quotes

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (!quotes::g_steps.Start())
        return 4;
    const std::string what = argv[1];
    quotes::Quote quote;
    if (what == "page-then-fault") {
        // A CGI program's answer goes out byte for byte, in one piece.
        _setmode(_fileno(stdout), _O_BINARY);
        const std::string answer = std::string("Content-Type: text/html\r\n\r\n") + quotes::kPage;
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fflush(stdout);
    } else if (what != "fault") {
        return 2;
    }
    quotes::Answer(quote);
    quotes::g_steps.End();
    return 0;
}
