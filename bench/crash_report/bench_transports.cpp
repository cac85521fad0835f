// The transports' linear paths: wrapping an 8 MB archive's base64 into mail lines (with the
// dot-stuffed message around it), and zipping a 20 MB file at level 9.
#include "crash_report/transports/SZip.h"
#include "crash_report/transports/SmtpMessage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string Base64Like(size_t bytes)
{
    // The text length is bytes / 3 * 4: for 8 << 20 = 8,388,608 bytes that is 2,796,202 * 4 =
    // 11,184,808 characters. It is only text of base64 length and alphabet, not the encoding of
    // any data.
    std::string text(bytes / 3 * 4, 'A');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = char('a' + i % 26);
    return text;
}

void BM_WrapBase64Lines8MB(benchmark::State& state)
{
    const std::string encoded = Base64Like(8u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(scryer::WrapBase64Lines(encoded));
    // Throughput counts the encoded characters, not the 8 MiB the length was derived from.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(encoded.size()));
}
BENCHMARK(BM_WrapBase64Lines8MB)->Unit(benchmark::kMillisecond);

void BM_SmtpMessage8MB(benchmark::State& state)
{
    const std::vector<scryer::MimeAttachment> files = {
        {"BugReport.zip", "application/octet-stream", Base64Like(8u << 20)}};
    for (auto _ : state) {
        // Each timed iteration includes both building the MIME body with its attachment and
        // building the full message text around it.
        const std::string mime = scryer::SmtpMimeBody("body", files, "windows-1252");
        benchmark::DoNotOptimize(scryer::SmtpMessageText({"date", "from", "subject", "to", 1}, mime));
    }
}
BENCHMARK(BM_SmtpMessage8MB)->Unit(benchmark::kMillisecond);

void BM_Zip20MB(benchmark::State& state)
{
    const std::string source = "/tmp/bench_transports_source.bin", archive = "/tmp/bench_transports.zip";
    // Report-like text: call-stack lines with varying addresses and names.
    std::mt19937 rng(1);
    std::string data;
    data.reserve(20u << 20);
    char line[128];
    // Generation happens before the timed loop. It stops at the first line that brings the size to
    // 20 MiB or more, so the file may run slightly over.
    while (data.size() < (20u << 20)) {
        std::snprintf(line, sizeof line, "[%08X] Unit%u.Procedure%u (Line %u, \"File%u.cpp\" + %u)\r\n",
                      unsigned(rng()), unsigned(rng() % 50), unsigned(rng() % 400), unsigned(rng() % 3000),
                      unsigned(rng() % 50), unsigned(rng() % 20));
        data += line;
    }
    std::ofstream(source, std::ios::binary) << data;
    for (auto _ : state) {
        // Each iteration writes the archive again at the same path. Iterations(1) limits the run
        // to one zip of the 20 MiB file.
        scryer::TZipWriter zip(archive, "");
        zip.AddFile(source, "report.bin");
    }
    std::remove(source.c_str());
    std::remove(archive.c_str());
}
BENCHMARK(BM_Zip20MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
