// The leak tracker's cost per allocate/free pair: the C run time alone, the tracker installed with
// tracking off, on without stack capture, and on with a capture that copies 35 stack words as the
// Windows one does; and a shutdown report over 1,000 live blocks.
#include "crash_report/leaks/LeakReport.h"
#include "crash_report/leaks/SLeaks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

using scryer::LeakTracker;

void CopyingCapture(const void* frame, uint32_t* words, uint32_t*, size_t count)
{
    std::memcpy(words, frame, count * 4);
}

void RunPairs(benchmark::State& state, LeakTracker& tracker)
{
    static int frame[64];
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = tracker.GetMem(size, frame);
        benchmark::DoNotOptimize(p);
        tracker.FreeMem(p);
    }
}

void CrtOnly(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(CrtOnly)->Arg(16)->Arg(1000);

void TrackingOff(benchmark::State& state)
{
    LeakTracker tracker;
    tracker.Start({std::malloc, std::free, std::realloc}, {}, nullptr);
    RunPairs(state, tracker);
}
BENCHMARK(TrackingOff)->Arg(16)->Arg(1000);

void TrackingOnNoStack(benchmark::State& state)
{
    LeakTracker tracker;
    tracker.Start({std::malloc, std::free, std::realloc}, scryer::LeakOption::TrackingOn, nullptr);
    RunPairs(state, tracker);
}
BENCHMARK(TrackingOnNoStack)->Arg(16)->Arg(1000);

void TrackingOnWithStack(benchmark::State& state)
{
    LeakTracker tracker;
    tracker.Start({std::malloc, std::free, std::realloc}, scryer::LeakOption::TrackingOn, CopyingCapture);
    RunPairs(state, tracker);
}
BENCHMARK(TrackingOnWithStack)->Arg(16)->Arg(1000);

// Memory where nothing is a call site: the report's steps without lookups of real code.
class NoCode final : public scryer::IAddressSpace {
public:
    bool Readable(uint32_t, uint32_t) override { return false; }
    bool Read(uint32_t, void*, uint32_t) override { return false; }
    uint32_t ModuleAt(uint32_t) override { return 0; }
};

void ReportOf1000Blocks(benchmark::State& state)
{
    NoCode memory;
    for (auto _ : state) {
        state.PauseTiming();
        LeakTracker tracker;
        tracker.Start({std::malloc, std::free, std::realloc},
                      scryer::LeakOption::TrackingOn | scryer::LeakOption::FreeAtShutdown, CopyingCapture);
        static int frame[64];
        for (int i = 0; i < 1000; ++i)
            tracker.GetMem(size_t(16 + i % 7), frame);
        state.ResumeTiming();
        scryer::StopLeakTracking(tracker, memory, {});
    }
}
BENCHMARK(ReportOf1000Blocks)->Unit(benchmark::kMillisecond);

} // namespace
