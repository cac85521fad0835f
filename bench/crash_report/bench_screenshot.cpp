// A screenshot's way to PNG: octree palette, nearest-colour mapping and level-9 deflate of a full
// HD picture, for a screen-like picture and for noise (the worst case for both).
#include "crash_report/ui/ConvertTo8Bit.h"
#include "crash_report/ui/PngWriter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t Width = 1920, Height = 1080;

// Window-like areas: flat panels, a title gradient, and scattered text-coloured pixels.
std::vector<uint32_t> ScreenLike()
{
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    std::mt19937 random(163);
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x) {
            uint32_t p = ((x / 240 + y / 180) % 3) * 0x303030 + 0x8090A0;
            if (y % 180 < 24)
                p = (x * 255 / Width) << 16 | 0x2050; // title bars
            if (random() % 23 == 0)
                p = random() & 0xFFFFFF; // text and icons
            pixels[size_t(y) * Width + x] = p;
        }
    return pixels;
}

std::vector<uint32_t> Noise()
{
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    std::mt19937 random(7);
    for (auto& p : pixels)
        p = random() & 0xFFFFFF;
    return pixels;
}

void Encode(benchmark::State& state, const std::vector<uint32_t>& pixels)
{
    const scryer::PixelImageView view{pixels.data(), Width, Height, Width};
    size_t bytes = 0;
    for (auto _ : state) {
        scryer::ByteStream png;
        scryer::WritePngStream(png, scryer::ConvertTo8Bit(view));
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
}

void QuantiseAndEncodeScreen(benchmark::State& state) { Encode(state, ScreenLike()); }
void QuantiseAndEncodeNoise(benchmark::State& state) { Encode(state, Noise()); }
BENCHMARK(QuantiseAndEncodeScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(QuantiseAndEncodeNoise)->Unit(benchmark::kMillisecond);

} // namespace
