// fastlzw against zlib level 1 on the payload shape the package protocol sends: 4096-byte chunks of
// text-like records. Throughput counts uncompressed bytes on both sides.
#include "holm/server/common/fastlzw/fastlzw.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 4096;
// 64 chunks of 4096 give 262,144 bytes of text, the denominator of every ratio counter.
constexpr size_t kChunks = 64;

// Deterministic bank-record and layout lines, as an import sends them.
std::vector<std::string> TextChunks()
{
    static const char* const banks[] = {"BANCO DO BRASIL S.A.", "CAIXA ECONOMICA FEDERAL", "BANCO BRADESCO S.A.",
                                        "ITAU UNIBANCO S.A.", "BANCO SANTANDER (BRASIL) S.A."};
    static const char* const streets[] = {"RUA DAS FLORES", "AVENIDA PAULISTA", "RUA AUGUSTA",
                                          "PRACA DA SE",    "AVENIDA BRASIL",   "RUA DO COMERCIO"};
    static const char* const cities[] = {"SAO PAULO      SP", "RIO DE JANEIRO RJ", "BELO HORIZONTE MG",
                                         "CURITIBA       PR", "PORTO ALEGRE   RS"};
    static const char* const fields[] = {"CEP", "LOGRADOURO", "BAIRRO", "MUNICIPIO", "UF", "AGENCIA", "CONTA"};
    uint32_t state = 12345;
    // A fixed-seed linear congruential step makes the text identical on every run. Shifting out
    // the low 8 bits before the modulo drops the bits of a power-of-two modulus generator that
    // repeat with the shortest periods.
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    std::string text;
    char line[256];
    // The loop runs until the text holds at least kChunk * kChunks bytes, so every substr below
    // gets a full 4096 bytes. Lines cross chunk boundaries because the cuts are made at fixed
    // offsets.
    while (text.size() < kChunk * kChunks) {
        // About one line in 8 is a layout line; the rest are bank records.
        if (next(8) == 0) {
            std::snprintf(line, sizeof line, "CAMPO=%s;INICIO=%04u;TAMANHO=%03u;TIPO=%c\r\n",
                          fields[next(std::size(fields))], next(400), 1 + next(60), next(2) ? 'N' : 'A');
        } else {
            std::snprintf(line, sizeof line,
                          "%07u %03u %-30s AG %04u-%u CC %09u-%u %-20s %5u %s %05u-%03u R$ %7u,%02u\r\n",
                          next(10000000), next(1000), banks[next(std::size(banks))], next(10000), next(10),
                          next(1000000000), next(10), streets[next(std::size(streets))], next(3000),
                          cities[next(std::size(cities))], next(100000), next(1000), next(100000), next(100));
        }
        text += line;
    }
    std::vector<std::string> chunks;
    for (size_t i = 0; i < kChunks; ++i)
        chunks.push_back(text.substr(i * kChunk, kChunk));
    return chunks;
}

const std::vector<std::string>& Chunks()
{
    // The text is built once and shared by all four benchmarks and by both block builders.
    static const std::vector<std::string> chunks = TextChunks();
    return chunks;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string FastLzwBlock(const std::string& chunk)
{
    std::vector<uint8_t> target(chunk.size() + orv::kFastLzwTargetSlack);
    // Each block here gets a fresh table, whereas the timed compress loop reuses one table across
    // chunks, so the ratio counter comes from this per-block path.
    orv::FastLzwHashTable table;
    const size_t n = orv::CompressBlock(Bytes(chunk), target.data(), chunk.size(), table);
    return std::string(reinterpret_cast<const char*>(target.data()), n);
}

// One reused deflate stream, reset per chunk: the cheapest way zlib can do independent chunks.
class Deflater {
public:
    Deflater()
    {
        // Level 1 is the fastest deflate level.
        if (deflateInit(&z_, 1) != Z_OK)
            throw std::runtime_error("deflateInit");
    }
    ~Deflater() { deflateEnd(&z_); }
    size_t Compress(const std::string& chunk, std::vector<uint8_t>& out)
    {
        // Resetting starts an independent stream for every chunk while keeping the allocated
        // state. deflateBound gives room for the whole output, so one Z_FINISH call should end the
        // stream, and any other result is treated as a failure.
        deflateReset(&z_);
        out.resize(deflateBound(&z_, chunk.size()));
        z_.next_in = const_cast<Bytef*>(Bytes(chunk));
        z_.avail_in = uInt(chunk.size());
        z_.next_out = out.data();
        z_.avail_out = uInt(out.size());
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("deflate");
        // The bytes written are the buffer size minus what is left unused.
        return out.size() - z_.avail_out;
    }

private:
    z_stream z_{};
};

class Inflater {
public:
    Inflater()
    {
        if (inflateInit(&z_) != Z_OK)
            throw std::runtime_error("inflateInit");
    }
    ~Inflater() { inflateEnd(&z_); }
    size_t Decompress(const std::string& block, uint8_t* out, size_t capacity)
    {
        // The caller's capacity of kChunk matches each chunk's original size exactly, so one
        // Z_FINISH call has to reach stream end.
        inflateReset(&z_);
        z_.next_in = const_cast<Bytef*>(Bytes(block));
        z_.avail_in = uInt(block.size());
        z_.next_out = out;
        z_.avail_out = uInt(capacity);
        if (inflate(&z_, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("inflate");
        return capacity - z_.avail_out;
    }

private:
    z_stream z_{};
};

// Runs `step` over the chunks in turn and reports throughput and the compressed share.
template <typename Step>
void RunChunks(benchmark::State& state, const std::vector<std::string>& inputs, size_t compressedBytes, Step step)
{
    // Inputs are used in turn, wrapping after the last. Each step counts as kChunk bytes even when
    // it reads a compressed block, so decompression throughput is in uncompressed bytes too.
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step(inputs[i]));
        i = (i + 1) % inputs.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
    // compressedBytes is computed before the timed loop. For example, 100,000 compressed bytes
    // would give 100,000 / 262,144 ≈ 0.38.
    state.counters["ratio"] = double(compressedBytes) / double(kChunk * kChunks);
}

size_t TotalSize(const std::vector<std::string>& blocks)
{
    size_t total = 0;
    for (const auto& b : blocks)
        total += b.size();
    return total;
}

std::vector<std::string> FastLzwBlocks()
{
    std::vector<std::string> blocks;
    for (const auto& c : Chunks())
        blocks.push_back(FastLzwBlock(c));
    return blocks;
}

std::vector<std::string> ZlibBlocks()
{
    Deflater deflater;
    std::vector<uint8_t> out;
    std::vector<std::string> blocks;
    for (const auto& c : Chunks()) {
        const size_t n = deflater.Compress(c, out);
        blocks.emplace_back(reinterpret_cast<const char*>(out.data()), n);
    }
    return blocks;
}

void BM_FastLzwCompress(benchmark::State& state)
{
    // One target buffer and one hash table are reused across every step, and the target is sized
    // for kChunk because every chunk is exactly that long.
    std::vector<uint8_t> target(kChunk + orv::kFastLzwTargetSlack);
    orv::FastLzwHashTable table;
    RunChunks(state, Chunks(), TotalSize(FastLzwBlocks()), [&](const std::string& chunk) {
        return orv::CompressBlock(Bytes(chunk), target.data(), chunk.size(), table);
    });
}

void BM_ZlibCompress1(benchmark::State& state)
{
    Deflater deflater;
    std::vector<uint8_t> out;
    RunChunks(state, Chunks(), TotalSize(ZlibBlocks()),
              [&](const std::string& chunk) { return deflater.Compress(chunk, out); });
}

void BM_FastLzwDecompress(benchmark::State& state)
{
    const auto blocks = FastLzwBlocks();
    // The output holds exactly one original chunk, which every block expands back to.
    std::vector<uint8_t> out(kChunk);
    RunChunks(state, blocks, TotalSize(blocks), [&](const std::string& block) {
        return orv::DecompressBlock(Bytes(block), block.size(), out.data(), out.size());
    });
}

void BM_ZlibInflate(benchmark::State& state)
{
    const auto blocks = ZlibBlocks();
    Inflater inflater;
    std::vector<uint8_t> out(kChunk);
    RunChunks(state, blocks, TotalSize(blocks),
              [&](const std::string& block) { return inflater.Decompress(block, out.data(), out.size()); });
}

} // namespace

BENCHMARK(BM_FastLzwCompress);
BENCHMARK(BM_ZlibCompress1);
BENCHMARK(BM_FastLzwDecompress);
BENCHMARK(BM_ZlibInflate);
