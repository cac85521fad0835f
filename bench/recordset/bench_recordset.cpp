// Record sets on the import's road: a million bank rows (three text fields) appended and posted
// (by name with Variants, and as the import does it, beside a vector of structs), walked back by
// field name, and saved and loaded whole beside a plain memcpy of the same bytes.
#include "holm/server/common/recordset/orvRecordset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace orv;

namespace {

constexpr int kRows = 1000000;

std::unique_ptr<TorvRecordset> NewBankSet()
{
    auto defs = std::make_unique<TORVSymbolDefs>();
    defs->fullName = "RALVENTO.TXT_BANCO.TXT_BANCO";
    const struct {
        const char* name;
        int16_t size;
    } fields[] = {{"COD_BANCO", 3}, {"CEP_INI", 8}, {"CEP_FIM", 8}};
    for (const auto& f : fields) {
        TORVSymbolDef& def = defs->AddField(f.name);
        def.type = 'A';
        def.size = f.size;
    }
    auto set = std::make_unique<TorvRecordset>();
    set->UseDefinitions(std::move(defs));
    return set;
}

// The texts a reader would hand over, made before timing.
struct BankLines {
    std::vector<std::string> start, end;
    BankLines()
    {
        for (int i = 0; i < kRows; ++i) {
            start.push_back(std::to_string(10000000 + i * 7));
            end.push_back(std::to_string(10000000 + i * 7 + 6));
        }
    }
};

const BankLines& Lines()
{
    static const BankLines lines;
    return lines;
}

void Fill(TorvRecordset& set)
{
    const BankLines& lines = Lines();
    for (int i = 0; i < kRows; ++i) {
        set.Append();
        set.SetFieldByName("COD_BANCO", "237");
        set.SetFieldByName("CEP_INI", lines.start[static_cast<size_t>(i)]);
        set.SetFieldByName("CEP_FIM", lines.end[static_cast<size_t>(i)]);
        set.Post();
    }
}

void BM_RecordsetAppendPost(benchmark::State& state)
{
    Lines();
    for (auto _ : state) {
        auto set = NewBankSet();
        Fill(*set);
        benchmark::DoNotOptimize(set->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RecordsetAppendPost)->Unit(benchmark::kMillisecond);

// The import's own way with the same rows: indexes looked up once, each text handed over as the
// field's image (no Variant), then posted.
void BM_RecordsetAppendPostImages(benchmark::State& state)
{
    const BankLines& lines = Lines();
    for (auto _ : state) {
        auto set = NewBankSet();
        const int32_t bank = set->FieldIndex("COD_BANCO");
        const int32_t start = set->FieldIndex("CEP_INI");
        const int32_t end = set->FieldIndex("CEP_FIM");
        for (int i = 0; i < kRows; ++i) {
            set->Append();
            set->SetFieldImage(bank, "237");
            set->SetFieldImage(start, lines.start[static_cast<size_t>(i)]);
            set->SetFieldImage(end, lines.end[static_cast<size_t>(i)]);
            set->Post();
        }
        benchmark::DoNotOptimize(set->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RecordsetAppendPostImages)->Unit(benchmark::kMillisecond);

// The floor: the same rows pushed into a vector of plain structs of their fixed-size texts.
void BM_VectorOfStructsFloor(benchmark::State& state)
{
    struct Row {
        char bank[3];
        char start[8];
        char end[8];
    };
    auto put = [](char* field, size_t size, const std::string& text) {
        std::memcpy(field, text.data(), std::min(size, text.size()));
    };
    const BankLines& lines = Lines();
    for (auto _ : state) {
        std::vector<Row> rows;
        for (int i = 0; i < kRows; ++i) {
            Row& row = rows.emplace_back();
            std::memcpy(row.bank, "237", 3);
            put(row.start, sizeof row.start, lines.start[static_cast<size_t>(i)]);
            put(row.end, sizeof row.end, lines.end[static_cast<size_t>(i)]);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_VectorOfStructsFloor)->Unit(benchmark::kMillisecond);

void BM_RecordsetWalk(benchmark::State& state)
{
    auto set = NewBankSet();
    Fill(*set);
    for (auto _ : state) {
        size_t bytes = 0;
        for (set->First(); !set->Eof(); set->Next()) {
            bytes += set->GetFieldByName("COD_BANCO").StringValue().size();
            bytes += set->GetFieldByName("CEP_INI").StringValue().size();
            bytes += set->GetFieldByName("CEP_FIM").StringValue().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RecordsetWalk)->Unit(benchmark::kMillisecond);

struct Saved {
    std::string bytes;
    Saved()
    {
        auto set = NewBankSet();
        Fill(*set);
        MemoryStream out;
        set->SaveToStream(out, kRecordsetDefinitions);
        bytes = out.Bytes();
    }
};

const Saved& SavedSet()
{
    static const Saved saved;
    return saved;
}

// Save of a full set and load of its bytes into another: bytes per second of the stream.
void BM_RecordsetSaveLoad(benchmark::State& state)
{
    auto set = NewBankSet();
    Fill(*set);
    const int64_t size = static_cast<int64_t>(SavedSet().bytes.size());
    // The stream and the loading set are reused, as a connection reuses its reply set; their
    // memory is already mapped after the first round.
    MemoryStream stream;
    TorvRecordset loaded;
    for (auto _ : state) {
        stream.SetSize(0);
        set->SaveToStream(stream, kRecordsetDefinitions);
        stream.SetPosition(0);
        loaded.LoadFromStream(stream, true);
        benchmark::DoNotOptimize(loaded.RecordCount());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_RecordsetSaveLoad)->Unit(benchmark::kMillisecond);

// One plain copy of the same bytes into a buffer already in place.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const std::string& source = SavedSet().bytes;
    std::vector<char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

} // namespace
