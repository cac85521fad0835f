// The record set's hot path on file-backed sets: many 4- and 8-byte fields written and read
// back through an 8192-byte window.
#include "holm/server/common/streams/orvStreams.h"

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

// A memory stream that poses as a file, so the window is kept.
class FileLike : public MemoryStream {
public:
    StreamKind Kind() const override { return StreamKind::File; }
};

constexpr int kFields = 1000000;

void BM_BufferedSmallWritesAndReads(benchmark::State& state)
{
    for (auto _ : state) {
        FileLike file;
        TorvBufferedStream buffered(&file, 8192);
        for (int i = 0; i < kFields; ++i) {
            if (i & 1) {
                int64_t wide = i;
                buffered.WriteBuffer(&wide, 8);
            } else {
                int32_t narrow = i;
                buffered.WriteBuffer(&narrow, 4);
            }
        }
        buffered.SetPosition(0);
        int64_t sum = 0;
        for (int i = 0; i < kFields; ++i) {
            if (i & 1) {
                int64_t wide;
                buffered.ReadBuffer(&wide, 8);
                sum += wide;
            } else {
                int32_t narrow;
                buffered.ReadBuffer(&narrow, 4);
                sum += narrow;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFields * 2);
    state.SetBytesProcessed(state.iterations() * int64_t(kFields / 2) * 12 * 2);
}
BENCHMARK(BM_BufferedSmallWritesAndReads)->Unit(benchmark::kMillisecond);

} // namespace
