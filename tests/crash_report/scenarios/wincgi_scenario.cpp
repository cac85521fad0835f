// A WinCGI program carrying the library (a window program: a WinCGI server starts it with its
// settings file, its content file and its output file). It fails before answering: the library's
// error page, with its response header, goes to the output file the server reads back.
// Usage: wincgi_scenario <settings (.ini)> <content file> <output file>
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/ScryerLog.h"

#include <windows.h>

namespace orders {

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

struct Order {
    int* lines = nullptr; // never allocated: the fault
};

__attribute__((noinline)) void AddLine(Order& order) { order.lines[3] = 1; }
__attribute__((noinline)) void Submit(Order& order) { AddLine(order); }

} // namespace orders

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (!orders::g_steps.Start())
        return 4;
    orders::Order order;
    orders::Submit(order);
    orders::g_steps.End();
    return 0;
}
