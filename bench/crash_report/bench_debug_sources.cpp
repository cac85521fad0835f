// Naming code addresses through each debug source of a module the size of Ralvento.dll (about
// 8,000 procedures, 88,000 runs of one source file, 168,000 line rows over 2.5 MB of code): the
// text map (the anchor), the binary JDBG data and the compiled-in data of an options block, all
// three written by the generator from one model. Per source: the load, an address looked up in a
// loaded source, and a 50-frame stack named right after the load.
#include "SlgenJdbgWriter.h"
#include "SlgenMapWriter.h"
#include "SlgenModel.h"
#include "SlgenWriter.h"

#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace scryer;

constexpr uint32_t kBase = 0x10000000;
constexpr uint32_t kProcedures = 8000;
constexpr uint32_t kRowsPerProcedure = 21;
constexpr uint32_t kRowBytes = 15;
constexpr uint16_t kDataVersion = 6014;

// Procedures of a source file each, four to a file, whose rows now and then lie in inlined header
// code, as a C++ module's do.
slgen::Model RalventoSizedModel()
{
    static const char* const kHeaders[] = {"vector",     "memory",         "string",       "atomic_base.h",
                                           "stl_algo.h", "basic_string.h", "unique_ptr.h", "shared_ptr_base.h"};
    slgen::Model model;
    model.imageBase = kBase;
    uint32_t address = kBase + 0x1000;
    for (uint32_t p = 0; p < kProcedures; ++p) {
        model.procedures.push_back({address, "orv::TClass" + std::to_string(p % 400), "Method" + std::to_string(p)});
        const std::string file = "unit" + std::to_string(p / 4) + ".cpp";
        int32_t mainLine = 20 + int32_t(p % 4) * 150;
        for (uint32_t r = 0; r < kRowsPerProcedure; ++r) {
            const bool inlined = r % 5 == 2 || r % 7 == 3;
            const std::string name = inlined ? kHeaders[(p + r) % 8] : file;
            const int32_t line = inlined ? int32_t(100 + (p * 37 + r * 11) % 900) : (mainLine += 1 + int32_t(r % 3));
            if (model.units.empty() || model.units.back().name != name)
                model.units.push_back({name, {}, 0});
            model.units.back().rows.push_back({address, line});
            address += kRowBytes;
            model.units.back().end = address;
        }
    }
    model.imageEnd = address + 0x10000;
    return model;
}

struct Module {
    std::string dll; // where the map and JDBG files lie beside
    std::shared_ptr<const IModuleImage> image;
    std::vector<uint8_t> compiled;
    size_t mapBytes = 0, jdbgBytes = 0;
    std::vector<uint32_t> addresses; // spread over the code
    std::vector<uint32_t> stack;     // 50 frames in as many procedures
};

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

const Module& TheModule()
{
    static const Module module = [] {
        Module m;
        const slgen::Model model = RalventoSizedModel();
        const auto folder = std::filesystem::temp_directory_path() / "scryer_bench_debug_sources";
        std::filesystem::create_directories(folder);
        m.dll = (folder / "Ralvento.dll").string();
        const std::string map = slgen::TextMap(model);
        const std::vector<uint8_t> jdbg = slgen::JdbgData(model);
        WriteFile((folder / "Ralvento.map").string(), map.data(), map.size());
        WriteFile((folder / "Ralvento.jdbg").string(), jdbg.data(), jdbg.size());
        m.mapBytes = map.size();
        m.jdbgBytes = jdbg.size();
        m.compiled = slgen::CompiledDebugData(model, "");
        // No headers and no code: the sources look beside the file, and every procedure reads as
        // one without a frame.
        m.image = std::make_shared<TBufferModuleImage>(kBase, m.dll, std::vector<uint8_t>(0x1000));
        const uint32_t code = model.imageEnd - 0x10000 - kBase - 0x1000;
        for (uint32_t i = 0; i < 10000; ++i)
            m.addresses.push_back(kBase + 0x1000 + uint32_t((uint64_t(i) * 2654435761u) % code));
        for (uint32_t f = 0; f < 50; ++f)
            m.stack.push_back(model.procedures[(f * 137 + 11) % kProcedures].address + 7);
        return m;
    }();
    return module;
}

// One source behind the three kinds: load, then name an address as a stack entry.
class Source {
public:
    virtual ~Source() = default;
    virtual bool Name(uint32_t address, StackEntry& entry) = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(std::unique_ptr<TSLDebugInfoSource> source) : source_(std::move(source)) {}
    bool Name(uint32_t address, StackEntry& entry) override
    {
        TSLLocationInfo info;
        if (!source_->LocationAt(address, info))
            return false;
        entry.unit = std::move(info.unitName);
        entry.procedure = std::move(info.procedureName);
        entry.line = info.line;
        entry.offset = info.offset;
        return true;
    }
    bool Loaded() const { return source_->IsLoaded(); }

private:
    std::unique_ptr<TSLDebugInfoSource> source_;
};

class CompiledSource : public Source {
public:
    CompiledSource(const Module& module) : data_(KeyedData(module)), source_(module.image, data_) {}
    bool Name(uint32_t address, StackEntry& entry) override { return source_.FrameAt(address, entry); }
    bool Loaded() const { return data_->Indexed(); }

private:
    static std::shared_ptr<TCompiledDebugData> KeyedData(const Module& module)
    {
        auto data = std::make_shared<TCompiledDebugData>(module.compiled, kDataVersion);
        data->SetKey(DeriveKey(""), true);
        return data;
    }

    std::shared_ptr<TCompiledDebugData> data_;
    TSLDebugInfoCompiled source_;
};

enum Kind { kMap, kJdbg, kCompiled };

std::unique_ptr<Source> Load(Kind kind)
{
    const Module& module = TheModule();
    if (kind == kMap)
        return std::make_unique<FileSource>(CreateDebugInfoSource<TSLDebugInfoMap>(module.image));
    if (kind == kJdbg)
        return std::make_unique<FileSource>(CreateDebugInfoSource<TSLDebugInfoJedy>(module.image));
    return std::make_unique<CompiledSource>(module);
}

void Label(benchmark::State& state)
{
    static const char* const kNames[] = {"map (anchor)", "JDBG", "compiled-in"};
    state.SetLabel(kNames[state.range(0)]);
}

void BM_LoadSource(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    TheModule();
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(kind));
    Label(state);
    state.counters["map_bytes"] = double(TheModule().mapBytes);
    state.counters["jdbg_bytes"] = double(TheModule().jdbgBytes);
    state.counters["compiled_bytes"] = double(TheModule().compiled.size());
}
BENCHMARK(BM_LoadSource)->DenseRange(kMap, kCompiled)->Unit(benchmark::kMillisecond);

// 10,000 addresses across the code through a source loaded once: the time per address.
void BM_NameAddress(benchmark::State& state)
{
    const std::unique_ptr<Source> source = Load(Kind(state.range(0)));
    const std::vector<uint32_t>& addresses = TheModule().addresses;
    int64_t named = 0;
    for (auto _ : state) {
        for (uint32_t address : addresses) {
            StackEntry entry;
            named += source->Name(address, entry);
            benchmark::DoNotOptimize(entry);
        }
    }
    if (named != int64_t(state.iterations()) * int64_t(addresses.size()))
        state.SkipWithError("an address was not named");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses.size()));
    Label(state);
}
BENCHMARK(BM_NameAddress)->DenseRange(kMap, kCompiled)->Unit(benchmark::kMicrosecond);

// A 50-frame stack named through a source just loaded (the load itself is not timed): what the
// first report of a process pays beyond the load.
void BM_NameStackOf50(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const std::vector<uint32_t>& stack = TheModule().stack;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Source> source = Load(kind);
        state.ResumeTiming();
        for (uint32_t address : stack) {
            StackEntry entry;
            if (!source->Name(address, entry))
                state.SkipWithError("a frame was not named");
            benchmark::DoNotOptimize(entry);
        }
        state.PauseTiming();
        source.reset();
        state.ResumeTiming();
    }
    Label(state);
}
BENCHMARK(BM_NameStackOf50)->DenseRange(kMap, kCompiled)->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace
