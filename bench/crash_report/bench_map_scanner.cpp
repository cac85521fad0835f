// Parse time of a map of about 5 MB (many units, publics and line pairs) and the cost of a lookup in it.
#include "crash_report/modules/debuginfo/TSLMapScanner.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// 2000 units of 0x400 bytes each, 12 publics per unit spaced 0x400 / 12 = 85 bytes apart, and 80
// line pairs per unit; the same publics text is listed under both the by-name and the by-value
// heading.
std::string LargeMap()
{
    constexpr int kUnits = 2000, kProcsPerUnit = 12, kLinesPerUnit = 80;
    constexpr unsigned kUnitSize = 0x400;
    std::string text = " Start         Length     Name                   Class\r\n"
                       " 0001:00000000 00800000H .text                   CODE\r\n\r\nDetailed map of segments\r\n\r\n";
    char line[160];
    for (int u = 0; u < kUnits; ++u) {
        // Unit u starts at u * 0x400; for example unit 3 starts at 0x00000C00.
        std::snprintf(line, sizeof(line), " 0001:%08X %08X C=CODE     S=.text    G=(none)   M=unit%04d   ACBP=A9\r\n",
                      u * kUnitSize, kUnitSize, u);
        text += line;
    }
    std::string publics;
    for (int u = 0; u < kUnits; ++u)
        for (int p = 0; p < kProcsPerUnit; ++p) {
            // p % 3 spreads each unit's twelve methods over three classes.
            std::snprintf(line, sizeof(line), " 0001:%08X       unit%04d.TClass%d.Method%d\r\n",
                          u * kUnitSize + p * (kUnitSize / kProcsPerUnit), u, p % 3, p);
            publics += line;
        }
    text += "\r\n  Address         Publics by Name\r\n\r\n" + publics;
    text += "\r\n  Address         Publics by Value\r\n\r\n" + publics + "\r\n";
    for (int u = 0; u < kUnits; ++u) {
        std::snprintf(line, sizeof(line), "Line numbers for unit%04d(unit%04d.cpp) segment .text\r\n\r\n", u, u);
        text += line;
        for (int l = 0; l < kLinesPerUnit; ++l) {
            std::snprintf(line, sizeof(line), "%6d 0001:%08X%s", 10 + l, u * kUnitSize + 1 + l * 12,
                          l % 4 == 3 ? "\r\n" : "");
            text += line;
        }
        text += "\r\n";
    }
    return text;
}

const std::string& Map()
{
    // Built once and shared by both benchmarks, so building the text is never timed.
    static const std::string map = LargeMap();
    return map;
}

void BM_ParseMap(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration parses the whole text anew; the line count is kept so the parse cannot be
        // optimized away.
        scryer::TSLMapScanner scanner(Map());
        benchmark::DoNotOptimize(scanner.LineCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Map().size()));
    state.counters["map_bytes"] = double(Map().size());
}
BENCHMARK(BM_ParseMap)->Unit(benchmark::kMillisecond);

void BM_LookupInMap(benchmark::State& state)
{
    const scryer::TSLMapScanner scanner(Map());
    uint32_t offset = 0;
    for (auto _ : state) {
        uint32_t byteOffset = 0;
        benchmark::DoNotOptimize(scanner.ProcedureAt(offset, byteOffset));
        benchmark::DoNotOptimize(scanner.LineAt(offset, byteOffset));
        // Steps by 0x1234567 modulo the 2,048,000-byte code span to spread lookups over units;
        // from 0, the next offset is 19088743 - 9 * 2048000 = 656743.
        offset = (offset + 0x1234567) % (2000 * 0x400);
    }
}
BENCHMARK(BM_LookupInMap);

} // namespace
