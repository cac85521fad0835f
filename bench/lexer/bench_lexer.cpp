// Lexing layout-like text and hash-list lookups at the sizes the framework uses them.
#include "holm/server/common/lexer/GHash.h"
#include "holm/server/common/lexer/Scanner.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace orv;

namespace {

// About 1 MB of layout lines in the command-list style.
std::string LayoutText()
{
    std::string text;
    // Lines are appended until the text reaches 1 MiB (1u << 20 bytes), so the last line may carry
    // it a little past; i makes each FIELD name differ and cycles GROUP through 0 to 6.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text += "LINEID=1;POSITION=0;SIZE=1;GROUP=" + std::to_string(i % 7) + ",FIELD=COD_BANCO" + std::to_string(i) +
                ";SIZE=3;FORMAT=N;OBSERV='Codigo do banco',TEXT='  ';SIZE=2,"
                "FIELD=CEP_INI;SIZE=8.2;FORMAT=N,OPT=[KEY=VAL] {comentario}\r\n";
    }
    return text;
}

void BM_LexLayoutText(benchmark::State& state)
{
    // The text is built and the scanner set up once, outside the timing; only SetText and
    // TokenCount are measured.
    const std::string text = LayoutText();
    TScanner scanner;
    scanner.SetSymbolChars(";,=?[]");
    scanner.SetIdentifierChars("._#");
    int64_t tokens = 0;
    for (auto _ : state) {
        scanner.SetText(text);
        // Tokens add up over all iterations, and kIsRate divides that total by the run's time,
        // giving tokens per second.
        tokens += scanner.TokenCount();
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexLayoutText)->Unit(benchmark::kMillisecond);

void BM_HashFind(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    THashList<> table(n, true);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < n; ++i) {
        keys.push_back("FIELD_NAME_" + std::to_string(i));
        table.Add(keys.back(), i);
    }
    // i walks the keys in insertion order and wraps at n, so every lookup is for a key that was
    // added.
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(keys[i]));
        if (++i == keys.size())
            i = 0;
    }
}
BENCHMARK(BM_HashFind)->Arg(10)->Arg(50)->Arg(1000);

} // namespace
