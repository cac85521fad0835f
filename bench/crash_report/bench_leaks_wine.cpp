// Under Wine (no Google Benchmark for the target): allocate/free pairs through this program's
// tracked operator new/delete, before the tracker is installed, installed with tracking off, and
// on with the real stack capture (35 raw words and the frame chain). Prints the mean per pair.
#include "crash_report/leaks/LeakStackCapture.h"
#include "crash_report/leaks/ModuleAllocator.h"
#include "crash_report/leaks/SLeaks.h"

#include <windows.h>

#include <cstdio>
#include <new>

namespace {

double Now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

__attribute__((noinline)) void Pairs(const char* name, size_t size, int rounds)
{
    const double start = Now();
    for (int i = 0; i < rounds; ++i) {
        void* p = ::operator new(size);
        asm volatile("" : : "r"(p) : "memory");
        ::operator delete(p);
    }
    std::printf("%-40s %5u bytes %10.1f ns\n", name, unsigned(size), (Now() - start) / rounds * 1e9);
}

void All(const char* name)
{
    for (size_t size : {16u, 1000u})
        Pairs(name, size, 2000000);
}

} // namespace

int main()
{
    All("not installed (the C run time)");
    scryer::LeakTracker& tracker = scryer::ModuleLeakTracker();
    tracker.Start(scryer::ModuleMemoryTable(), {}, scryer::CaptureAllocationStack);
    All("installed, tracking off");
    tracker.Start(scryer::ModuleMemoryTable(), scryer::LeakOption::TrackingOn, scryer::CaptureAllocationStack);
    All("tracking on, stack captured");
    tracker.Uninstall();
    return 0;
}
