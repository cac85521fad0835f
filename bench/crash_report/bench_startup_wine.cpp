// What the crash-report library's throw wrap costs: a throw and its catch in this program (no
// wraps), in a test module whose library is inactive (the wrap only hands on) and in one whose
// library is active (the raise kept per thread, on 1 and 8 threads). Run under Wine.
#include "tests/crash_report/engine/startup/slt_probes.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <string>

namespace {

constexpr int kBatch = 100;
using ThrowCatchTimesFn = int(__stdcall*)(int);

ThrowCatchTimesFn ModuleLoop(const char* name)
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    folder.erase(folder.find_last_of("\\/") + 1);
    HMODULE module = LoadLibraryA((folder + name).c_str()); // stays loaded for the run
    return module ? reinterpret_cast<ThrowCatchTimesFn>(
                        reinterpret_cast<void*>(GetProcAddress(module, "SltThrowCatchTimes")))
                  : nullptr;
}

void Run(benchmark::State& state, int (*loop)(int))
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loop(kBatch));
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PlainThrow(benchmark::State& state) { Run(state, ThrowCatchTimes); }

void BM_InactiveLibrary(benchmark::State& state)
{
    static const ThrowCatchTimesFn loop = ModuleLoop("slt_inactive.dll");
    if (!loop)
        return state.SkipWithError("slt_inactive.dll not loaded");
    Run(state, [](int count) { return loop(count); });
}

void BM_ActiveLibrary(benchmark::State& state)
{
    static const ThrowCatchTimesFn loop = ModuleLoop("slt_active.dll");
    if (!loop)
        return state.SkipWithError("slt_active.dll not loaded");
    Run(state, [](int count) { return loop(count); });
}

} // namespace

BENCHMARK(BM_PlainThrow)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_InactiveLibrary)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ActiveLibrary)->Threads(1)->Threads(8)->UseRealTime();
