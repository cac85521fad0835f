// Base64 of mail attachments: a 1 MB buffer each way.
#include "crash_report/base/SBase64.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

std::string RandomBytes(size_t size)
{
    // A fixed seed gives the same megabyte on every run; each byte keeps the low 8 bits of a
    // 32-bit draw.
    std::mt19937 random(187);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

void Base64EncodeMegabyte(benchmark::State& state)
{
    std::string bytes = RandomBytes(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(scryer::Base64EncodeBuffer(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(Base64EncodeMegabyte);

void Base64DecodeMegabyte(benchmark::State& state)
{
    // The input is encoded once, outside the timed loop, from the same random megabyte the encode
    // benchmark uses.
    std::string text = scryer::Base64Encode(RandomBytes(1 << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(scryer::Base64Decode(text));
    // The rate counts encoded text bytes, which are more than the decoded megabyte.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Base64DecodeMegabyte);

} // namespace
