// A 5-operator arithmetic expression over 1,000,000 rows through the engine, beside the same
// arithmetic written in C++. Counters report rows per second.
#include "holm/server/common/expression/orvCalcEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace orv;

namespace {

constexpr int kRows = 1000000;

struct Row {
    int32_t a, b, c;
    double d, e;
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> r(kRows);
        // For i = 10 the row is a = 10, b = 11, c = 10, d = 5.0, e = 4.5. Because e is always at
        // least 1.5, D / E never divides by zero.
        for (int i = 0; i < kRows; ++i)
            r[i] = {i, i % 97 + 1, i % 13, i * 0.5, i % 7 + 1.5};
        return r;
    }();
    return rows;
}

const char kExpression[] = "A + B * C - D / E + 1";

void BM_Engine(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    const Row* row = nullptr;
    TCalcEngine engine;
    // The binder picks a field by its first letter only; any name not starting with A to D
    // resolves to E. It reads through row, which the loop below points at each row before
    // Evaluate.
    engine.BindFields([&row](std::string_view name) -> Variant {
        switch (name[0]) {
        case 'A': return Variant(row->a);
        case 'B': return Variant(row->b);
        case 'C': return Variant(row->c);
        case 'D': return Variant(row->d);
        default: return Variant(row->e);
        }
    });
    engine.SetExpression(kExpression);
    double total = 0;
    for (auto _ : state) {
        for (const Row& r : rows) {
            row = &r;
            total += VarToFloat(engine.Evaluate());
        }
    }
    benchmark::DoNotOptimize(total);
    // kIsRate divides the row total by the elapsed time, so the counter reads as rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond);

void BM_Cpp(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    double total = 0;
    for (auto _ : state) {
        for (const Row& r : rows)
            total += r.a + r.b * r.c - r.d / r.e + 1;
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cpp)->Unit(benchmark::kMillisecond);

} // namespace
