// A console program carrying the library with its own options block (slgen: the report on the
// console and in the log ledger.slf where it runs, repeated reports counted, no modules and processes
// sections). It runs one case, named by its first parameter, and ends as that case ends:
//   fault             writes through a null pointer on the main thread
//   override          asks the report to show its own text, then lets an exception escape
//   reported-rethrown a handler hands the exception to the library, then throws it on
//   marked-rethrown   the same as a boundary that turns it into an error code (the module's
//                     options without HandlingOptions 0x40), then throws it on after another one
//   call-scryer-log   two threads report text exceptions at once, many times; then a fault
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/engine/CallScryerLog.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ExceptionManager.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace ledger {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

constexpr uint8_t kModeHook = 0, kModeErrorCode = 1;
constexpr int kTextReportsPerThread = 25;

struct Book {
    int* entries = nullptr; // never allocated: the fault
};

__attribute__((noinline)) void PostEntry(Book& book, int amount) { book.entries[0] = amount; }
__attribute__((noinline)) void CloseDay(Book& book) { PostEntry(book, 237); }

__attribute__((noinline)) void CheckBalance(int balance)
{
    if (balance < 0)
        throw std::runtime_error("negative balance");
}

void HandToLibrary(const std::exception& e, uint8_t mode)
{
    scryer::ExceptionManager(&e, scryer::LastExceptionAddress(), mode, scryer::RunningModuleHandle());
}

void ReportTexts()
{
    for (int i = 0; i < kTextReportsPerThread; ++i)
        scryer::CallScryerLog("Remote call failed", "EOleException\r\nException",
                              "4198400|server.exe|Orders.cpp|TOrders|PostRange|88|2", false);
}

int Run(const std::string& what)
{
    Book book;
    if (what == "fault") {
        CloseDay(book);
    } else if (what == "override") {
        scryer::SetReportMessageOverride("The ledger could not be closed");
        CheckBalance(-1);
    } else if (what == "reported-rethrown") {
        try {
            CheckBalance(-1);
        } catch (const std::exception& e) {
            HandToLibrary(e, kModeHook);
            throw;
        }
    } else if (what == "marked-rethrown") {
        scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
        options.SetHandlingOptions(options.HandlingOptions().Without(scryer::HandlingOption::HandleSafecall));
        std::exception_ptr kept;
        try {
            CheckBalance(-1);
        } catch (const std::exception& e) {
            HandToLibrary(e, kModeErrorCode);
            kept = std::current_exception();
        }
        try {
            throw std::logic_error("an unrelated one, caught");
        } catch (const std::exception&) {
        }
        std::rethrow_exception(kept);
    } else if (what == "call-scryer-log") {
        std::thread first(ReportTexts), second(ReportTexts);
        first.join();
        second.join();
        CloseDay(book);
    } else {
        return 2;
    }
    return 0;
}

} // namespace ledger

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (!ledger::g_steps.Start())
        return 4;
    const int code = ledger::Run(argv[1]);
    ledger::g_steps.End();
    return code;
}
