// The throw path with catch prediction against a plain throw: a Derived thrown under
// catch (Base&), a few frames down. Prediction with the cache (the same throw again, as in a
// program that throws in a loop), the walk alone (every throw new to the cache), and the walk with
// nothing catching until the benchmark's own frames.
#include "crash_report/capture/PredictCatch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <typeinfo>

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};

enum class Mode { Plain, Predict, WalkOnly };
volatile bool g_raise = true; // keeps the compiler from treating the chain as never returning

[[gnu::noinline]] void Raise(Mode mode)
{
    scryer::CatchQuery query;
    query.Thrown = &typeid(Derived);
    query.Address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    query.StackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (mode == Mode::Predict) {
        uint8_t catchKind;
        benchmark::DoNotOptimize(scryer::PredictCatch(query, catchKind));
    } else if (mode == Mode::WalkOnly) {
        benchmark::DoNotOptimize(scryer::WalkCatchFrames(query));
    }
    if (g_raise)
        throw Derived();
}

[[gnu::noinline]] void Middle(Mode mode, int depth)
{
    if (depth == 0)
        Raise(mode);
    else
        Middle(mode, depth - 1);
    benchmark::ClobberMemory();
}

void ThrowAndCatch(benchmark::State& state, Mode mode)
{
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            Middle(mode, depth);
        } catch (Base& caught) {
            benchmark::DoNotOptimize(&caught);
        }
    }
}

void BM_PlainThrow(benchmark::State& state) { ThrowAndCatch(state, Mode::Plain); }
void BM_ThrowWithCachedPrediction(benchmark::State& state)
{
    scryer::PredictionCache().Clear();
    ThrowAndCatch(state, Mode::Predict);
}
void BM_ThrowWithUncachedWalk(benchmark::State& state) { ThrowAndCatch(state, Mode::WalkOnly); }

BENCHMARK(BM_PlainThrow)->Arg(0)->Arg(8)->Arg(32);
BENCHMARK(BM_ThrowWithCachedPrediction)->Arg(0)->Arg(8)->Arg(32);
BENCHMARK(BM_ThrowWithUncachedWalk)->Arg(0)->Arg(8)->Arg(32);

} // namespace
