// Decoding speed over the code section of a real 32-bit Windows DLL (Wine's msvcrt.dll, or the
// file named by DISASM_BENCH_DLL), decoded linearly from its start.
#include "crash_report/disasm/TDisAsm.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t Le32(const std::vector<uint8_t>& f, size_t at)
{
    return at + 4 <= f.size() ? f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24 : 0;
}

// The bytes of the image's ".text" section; empty when the file is no PE image.
std::vector<uint8_t> TextSection(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t pe = Le32(f, 0x3C);
    if (f.size() < pe + 24 || std::memcmp(&f[pe], "PE\0\0", 4) != 0)
        return {};
    const size_t sections = f[pe + 6] | f[pe + 7] << 8;
    const size_t table = pe + 24 + (f[pe + 20] | f[pe + 21] << 8);
    for (size_t i = 0; i < sections; ++i) {
        const size_t s = table + 40 * i;
        if (s + 40 > f.size())
            break;
        if (std::memcmp(&f[s], ".text", 6) == 0) {
            const size_t size = Le32(f, s + 16), raw = Le32(f, s + 20);
            if (raw + size <= f.size())
                return std::vector<uint8_t>(f.begin() + raw, f.begin() + raw + size);
        }
    }
    return {};
}

void BM_DecodeText(benchmark::State& state)
{
    const char* path = std::getenv("DISASM_BENCH_DLL");
    const std::vector<uint8_t> text = TextSection(path ? path : "/usr/lib/i386-linux-gnu/wine/i386-windows/msvcrt.dll");
    if (text.empty()) {
        state.SkipWithError("no code section to decode");
        return;
    }
    scryer::TDisAsm disasm;
    int64_t instructions = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size();) {
            const scryer::DisAsmResult r =
                disasm.Disassemble(text.data() + at, text.size() - at, 0x10001000 + uint32_t(at));
            benchmark::DoNotOptimize(r.text.data());
            at += r.length;
            ++instructions;
        }
    }
    state.counters["instructions/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);

} // namespace
