// Loading interfaces from one dictionary of 1,000 (cold: directory and records read anew;
// cached: copies out of a dictionary already in memory) and the field-name index.
#include "holm/server/common/dictionaries/orvDictWriter.h"
#include "holm/server/common/dictionary/orvDictionary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

using namespace orv;

namespace {

constexpr int kInterfaces = 1000;

std::string InterfaceName(int k) { return "I" + std::to_string(k); }

// A dictionary file of 1,000 interfaces of 12 fields each, in the temporary folder.
const std::string& DictionaryPath()
{
    // The lambda runs only on the first call. Every benchmark in this file then shares the one
    // file written here, with all interfaces in group CAD and their 12 output fields placed in
    // group 1, which has kind 1.
    static const std::string path = [] {
        std::vector<DictWriterInterface> interfaces(kInterfaces);
        for (int k = 0; k < kInterfaces; ++k) {
            DictWriterInterface& i = interfaces[k];
            i.header.group = "CAD";
            i.header.interface_ = InterfaceName(k);
            i.groups.resize(2);
            i.groups[1].kind = 1;
            for (int f = 0; f < 12; ++f) {
                DictWriterField field;
                field.def.name = "FIELD_" + std::to_string(f);
                // Odd field numbers get type 'A' and even numbers 'N'.
                field.def.type = f % 2 ? 'A' : 'N';
                field.def.size = 20;
                field.groupIndex = 1;
                i.output.push_back(field);
            }
        }
        const std::string p = (std::filesystem::temp_directory_path() / "BENCHDICT.orv").string();
        WriteFileBytes(p, WriteDictionary(interfaces, DictWriterOptions{}));
        return p;
    }();
    return path;
}

class FilePlatform : public TDictionaryPlatform {
public:
    // Every library name resolves to the one generated file, and no watcher is started, so no
    // reload callback can fire during a run.
    std::string FindLibraryFile(const std::string&) override { return DictionaryPath(); }
    std::unique_ptr<TFileWatcher> StartWatcher(const std::string&, std::function<void()>) override { return nullptr; }
};

void BM_LoadInterfacesCold(benchmark::State& state)
{
    FilePlatform platform;
    for (auto _ : state) {
        // A new cache on each iteration means nothing read earlier carries over, so every
        // GetInterface reads the directory and records again. The cache's mutex is held by the
        // caller around all 1,000 lookups.
        TORVInterfaces cache(platform);
        std::lock_guard guard(cache.Mutex());
        for (int k = 0; k < kInterfaces; ++k)
            benchmark::DoNotOptimize(cache.GetInterface("BENCHDICT.CAD." + InterfaceName(k)).OutputDefs().Count());
    }
    state.SetItemsProcessed(state.iterations() * kInterfaces);
}
BENCHMARK(BM_LoadInterfacesCold)->Unit(benchmark::kMillisecond);

void BM_LoadInterfacesCached(benchmark::State& state)
{
    FilePlatform platform;
    TORVInterfaces& cache = TORVInterfaces::Instance();
    cache.SetPlatform(platform);
    // A first pass over every interface loads them into the singleton before timing, so the timed
    // loop measures only copies out of memory.
    for (int k = 0; k < kInterfaces; ++k)
        TORVSymbolDefs("BENCHDICT.CAD." + InterfaceName(k), 1);
    for (auto _ : state)
        for (int k = 0; k < kInterfaces; ++k)
            benchmark::DoNotOptimize(TORVSymbolDefs("BENCHDICT.CAD." + InterfaceName(k), 1).Count());
    state.SetItemsProcessed(state.iterations() * kInterfaces);
    // The singleton outlives this function, so it is handed back the system platform rather than
    // being left with this benchmark's local one.
    cache.SetPlatform(SystemDictionaryPlatform());
}
BENCHMARK(BM_LoadInterfacesCached)->Unit(benchmark::kMillisecond);

void BM_IndexOf(benchmark::State& state)
{
    TORVSymbolDefs defs;
    const int n = static_cast<int>(state.range(0));
    for (int f = 0; f < n; ++f)
        defs.AddField("FIELD_NAME_" + std::to_string(f));
    // f cycles through 0 to n - 1, so every field name is looked up equally often, with n equal to
    // 10 or 50.
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(defs.IndexOf(defs.Field(f).name));
        f = (f + 1) % n;
    }
}
BENCHMARK(BM_IndexOf)->Arg(10)->Arg(50);

} // namespace
