// A full 102,400-byte stack scan over a made-up address space: the scan's own cost (word walk,
// readability runs, call-form tests, pruning), without and with locating each frame.
#include "../../tests/crash_report/capture/stacks/FakeAddressSpace.h"

#include "crash_report/capture/StackScan.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using scryer::testing::FakeAddressSpace;
using scryer::testing::FakeModuleRecords;

constexpr uint32_t kModule = 0x00400000, kCode = 0x00401000, kCodeSize = 0x40000, kStack = 0x00100000;

// Call sites every 16 bytes; the stack holds a return address in one word of 32 (800 frames, under the list's cap),
// pointers into the code that are no return addresses and plain numbers in the others.
struct Scene {
    FakeAddressSpace memory;
    FakeModuleRecords modules;
    Scene()
    {
        memory.Map(kCode, kCodeSize, true, kModule);
        for (uint32_t at = kCode + 16; at + 16 < kCode + kCodeSize; at += 16)
            memory.Poke(at, {0x8B, 0x00, 0xFF, 0x50, 0x08}); // mov eax,[eax]; call [eax+8]
        memory.Map(kStack, scryer::kMaxStackScanBytes, true, 0, 0);
        std::mt19937 random(7);
        for (uint32_t i = 0; i < scryer::kMaxStackScanBytes / 4; ++i) {
            const uint32_t site = kCode + 16 * (1 + random() % (kCodeSize / 16 - 2));
            const uint32_t word = i % 32 == 0 ? site + 5 : i % 32 == 1 ? site + 1 : uint32_t(random());
            memory.PokeWord(kStack + 4 * i, word);
        }
        scryer::TScryerModuleInfo& record = modules.Add(kModule, "C:\\app\\app.exe");
        for (uint32_t f = 0; f < 256; ++f) {
            auto function = std::make_unique<scryer::TScryerFunctionInfo>();
            function->name = "Unit.TClass.Method" + std::to_string(f);
            function->address = kCode + f * (kCodeSize / 256);
            function->size = kCodeSize / 256;
            record.functions->Add(std::move(function));
        }
    }
};

void Scan(benchmark::State& state, bool lookup)
{
    Scene scene;
    scryer::StackScanContext context{scene.memory, scene.modules};
    scryer::StackScanParameters parameters;
    parameters.start = kStack;
    parameters.top = kStack + scryer::kMaxStackScanBytes - 1;
    parameters.lookup = lookup;
    size_t frames = 0;
    for (auto _ : state) {
        scryer::TScryerStackList list;
        scryer::ScanStackForReturns(context, list, parameters);
        frames = list.Count();
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames"] = double(frames);
    state.SetBytesProcessed(int64_t(state.iterations()) * scryer::kMaxStackScanBytes);
}

void BM_FullStackScanModulesOnly(benchmark::State& state) { Scan(state, false); }
void BM_FullStackScanLocated(benchmark::State& state) { Scan(state, true); }
BENCHMARK(BM_FullStackScanModulesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullStackScanLocated)->Unit(benchmark::kMicrosecond);

} // namespace
