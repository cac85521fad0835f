// Decoding speed over the code sections of a few real 32-bit Windows DLLs (Wine's msvcrt.dll,
// kernelbase.dll, user32.dll and ntdll.dll, or the one file named by DISASM_BENCH_DLL), each
// decoded linearly from its start: a result per instruction as the report's listing takes it, and
// one result used again for every instruction.
#include "crash_report/disasm/TDisAsm.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t Le32(const std::vector<uint8_t>& f, size_t at)
{
    // Little-endian read; it yields 0 when the four bytes would run past the end, so a truncated
    // header gives offset 0 instead of an out-of-range read.
    return at + 4 <= f.size() ? f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24 : 0;
}

// The bytes of the image's ".text" section; empty when the file is no PE image.
std::vector<uint8_t> TextSection(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable path leaves f empty, so the size check below returns an empty section.
    const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In the PE format, the offset of the "PE\0\0" signature sits at 0x3C of the DOS header.
    const size_t pe = Le32(f, 0x3C);
    if (f.size() < pe + 24 || std::memcmp(&f[pe], "PE\0\0", 4) != 0)
        return {};
    const size_t sections = f[pe + 6] | f[pe + 7] << 8;
    // The section table follows the 4-byte signature and the 20-byte file header, then the
    // optional header, whose size is read from PE+20.
    const size_t table = pe + 24 + (f[pe + 20] | f[pe + 21] << 8);
    for (size_t i = 0; i < sections; ++i) {
        // Each section header is 40 bytes; the loop stops at the first one the file cuts short.
        const size_t s = table + 40 * i;
        if (s + 40 > f.size())
            break;
        // Six bytes include the terminating zero, so only a name exactly ".text" matches, not
        // longer names that start with it.
        if (std::memcmp(&f[s], ".text", 6) == 0) {
            // Size and file offset of the raw data; a section that runs past the file's end is
            // passed over and the search goes on.
            const size_t size = Le32(f, s + 16), raw = Le32(f, s + 20);
            if (raw + size <= f.size())
                return std::vector<uint8_t>(f.begin() + raw, f.begin() + raw + size);
        }
    }
    return {};
}

const char* const kWineDlls[] = {"msvcrt.dll", "kernelbase.dll", "user32.dll", "ntdll.dll"};

const std::vector<uint8_t>& Text(size_t dll)
{
    // Built once, on the first call; with DISASM_BENCH_DLL set it holds that one file only, so
    // arguments 1 to 3 get the empty result and are skipped.
    static std::vector<std::vector<uint8_t>> texts = [] {
        std::vector<std::vector<uint8_t>> t;
        if (const char* path = std::getenv("DISASM_BENCH_DLL")) {
            t.push_back(TextSection(path));
            return t;
        }
        for (const char* name : kWineDlls)
            t.push_back(TextSection((std::string("/usr/lib/i386-linux-gnu/wine/i386-windows/") + name).c_str()));
        return t;
    }();
    static const std::vector<uint8_t> none;
    // An index past the list returns the shared empty vector, which DecodeText reports as a
    // skipped run.
    return dll < texts.size() ? texts[dll] : none;
}

template <bool kReuse> void DecodeText(benchmark::State& state)
{
    const size_t dll = size_t(state.range(0));
    const std::vector<uint8_t>& text = Text(dll);
    if (text.empty()) {
        state.SkipWithError("no code section to decode");
        return;
    }
    scryer::TDisAsm disasm;
    scryer::DisAsmResult kept;
    int64_t instructions = 0;
    for (auto _ : state) {
        // A linear sweep: each step moves on by the decoded instruction's length.
        for (size_t at = 0; at < text.size();) {
            if (kReuse) {
                // The address handed over is a fixed base plus the offset, so address-relative
                // operands are worked out the same way in both variants.
                disasm.Disassemble(text.data() + at, text.size() - at, 0x10001000 + uint32_t(at), kept);
                benchmark::DoNotOptimize(kept.text.data());
                at += kept.length;
            } else {
                const scryer::DisAsmResult r =
                    disasm.Disassemble(text.data() + at, text.size() - at, 0x10001000 + uint32_t(at));
                benchmark::DoNotOptimize(r.text.data());
                at += r.length;
            }
            // Summed over all iterations; kIsRate divides it by the elapsed time.
            ++instructions;
        }
    }
    state.counters["instructions/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(text.size());
    state.SetLabel(std::getenv("DISASM_BENCH_DLL") ? std::getenv("DISASM_BENCH_DLL") : kWineDlls[dll]);
}

void BM_DecodeText(benchmark::State& state) { DecodeText<false>(state); }
BENCHMARK(BM_DecodeText)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_DecodeTextKeptResult(benchmark::State& state) { DecodeText<true>(state); }
BENCHMARK(BM_DecodeTextKeptResult)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
