// Reading a bank file through the program's HEADER.fla into the record set, at 10,000, 100,000 and
// 1,000,000 detail lines, beside a plain split of the same file into lines and a plain line count
// (the floors any reader stands on), and the read and the split timed in turn for their ratio. Each
// size has its own file, generated once outside the timing.
#include "import_client/BankFileGen.h"
#include "import_client/ImportJob.h"
#include "import_client/filelay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

namespace {

const std::string& BankFile(int64_t details)
{
    static std::map<int64_t, std::string> paths;
    std::string& path = paths[details];
    if (path.empty()) {
        path =
            (std::filesystem::temp_directory_path() / ("orv_bench_bank_" + std::to_string(details) + ".txt")).string();
        orv::FileStream out(path, orv::fmCreate);
        orv::BankFileOptions options;
        options.details = details;
        orv::WriteBankFile(out, options);
    }
    return path;
}

class Quiet : public orv::IStatusSink, public orv::IMessagePump, public orv::ICommandRunner {
public:
    void SetStatus(const std::string&) override {}
    void ReadingRow(int32_t) override {}
    void ProcessMessages() override {}
    void RunCommand(const std::string&, const std::vector<std::string>&, const std::vector<orv::Variant>&) override {}
};

// Lines of the file: the details, the header and the trailer.
int64_t Lines(const benchmark::State& state) { return state.range(0) + 2; }

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

// What the import's read stage does, the record set made in the timing too, as each import makes
// its own. Returns the rows read.
int32_t ImportRows(orv::ImportJob& job, orv::IFileSystem& files, const std::string& layout, const std::string& bank)
{
    auto set = orv::MakeRecordsetRows();
    auto layoutFile = files.OpenRead(layout);
    auto data = files.OpenRead(bank);
    job.ReadRows(*layoutFile, *data, *set);
    set->CancelAppend();
    return set->RecordCount();
}

void BM_ImportRead(benchmark::State& state)
{
    Quiet quiet;
    orv::LocalFileSystem files;
    const std::string layout = ORV_IMPORT_DATA "/HEADER.fla";
    orv::ImportJob job(quiet, quiet, quiet, files, orv::MakeRecordsetRows, layout);
    const std::string& bank = BankFile(state.range(0));
    int64_t rows = 0;
    for (auto _ : state)
        rows = ImportRows(job, files, layout, bank);
    if (rows != state.range(0))
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * Lines(state));
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ImportRead)->Apply(Sizes);

// The reader alone, its events going nowhere: what the record set adds is the difference.
void BM_ReaderOnly(benchmark::State& state)
{
    int64_t events = 0;
    const std::string& bank = BankFile(state.range(0));
    for (auto _ : state) {
        orv::TFileReader reader([&](orv::TFileReader&, uint8_t, int32_t, std::string_view, std::string_view,
                                    std::string_view, uint8_t&) { ++events; });
        orv::FileStream data(bank, orv::fmOpenRead | orv::fmShareDenyWrite);
        reader.Read(ORV_IMPORT_DATA "/HEADER.fla", data);
    }
    state.SetItemsProcessed(state.iterations() * Lines(state));
    benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_ReaderOnly)->Apply(Sizes);

void BM_PlainLineCount(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    int64_t lines = 0;
    const std::string& bank = BankFile(state.range(0));
    for (auto _ : state) {
        orv::FileStream in(bank, orv::fmOpenRead | orv::fmShareDenyWrite);
        lines = 0;
        for (int32_t n; (n = in.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;)
            for (int32_t i = 0; i < n; ++i)
                lines += buffer[static_cast<size_t>(i)] == '\n';
    }
    if (lines != Lines(state))
        state.SkipWithError("wrong line count");
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PlainLineCount)->Apply(Sizes);

// The file split into lines (each one a view, a line across two reads joined first), as the
// simplest reader that hands every line to someone would do it. The anchor of BM_ImportRead.
// Returns the lines.
int64_t SplitLines(const std::string& path, std::vector<char>& buffer, std::string& carry)
{
    orv::FileStream in(path, orv::fmOpenRead | orv::fmShareDenyWrite);
    int64_t lines = 0;
    size_t bytes = 0;
    carry.clear();
    auto take = [&](std::string_view line) {
        ++lines;
        bytes += line.size();
    };
    for (int32_t n; (n = in.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;) {
        const char* p = buffer.data();
        const char* end = p + n;
        while (const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
            const char* eol = static_cast<const char*>(found);
            if (carry.empty()) {
                take(std::string_view(p, static_cast<size_t>(eol - p)));
            } else {
                carry.append(p, eol);
                take(carry);
                carry.clear();
            }
            p = eol + 1;
        }
        carry.append(p, end);
    }
    if (!carry.empty())
        take(carry);
    benchmark::DoNotOptimize(bytes);
    return lines;
}

void BM_PlainLineSplit(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    std::string carry;
    int64_t lines = 0;
    const std::string& bank = BankFile(state.range(0));
    for (auto _ : state)
        lines = SplitLines(bank, buffer, carry);
    if (lines != Lines(state))
        state.SkipWithError("wrong line count");
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PlainLineSplit)->Apply(Sizes);

// The import's read and the plain split of the same file in turn, each timed: on a shared machine
// whose speed drifts, both see the same moments. The time is the import's; "over_split" is the
// import's total over the split's.
void BM_ImportReadOverSplit(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Quiet quiet;
    orv::LocalFileSystem files;
    const std::string layout = ORV_IMPORT_DATA "/HEADER.fla";
    orv::ImportJob job(quiet, quiet, quiet, files, orv::MakeRecordsetRows, layout);
    const std::string& bank = BankFile(state.range(0));
    std::vector<char> buffer(1 << 16);
    std::string carry;
    Clock::duration import{}, split{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(ImportRows(job, files, layout, bank));
        const Clock::time_point imported = Clock::now();
        benchmark::DoNotOptimize(SplitLines(bank, buffer, carry));
        const Clock::time_point end = Clock::now();
        import += imported - start;
        split += end - imported;
        state.SetIterationTime(std::chrono::duration<double>(imported - start).count());
    }
    state.SetItemsProcessed(state.iterations() * Lines(state));
    state.counters["over_split"] = std::chrono::duration<double>(import) / std::chrono::duration<double>(split);
}
BENCHMARK(BM_ImportReadOverSplit)->Apply(Sizes)->UseManualTime();

} // namespace
