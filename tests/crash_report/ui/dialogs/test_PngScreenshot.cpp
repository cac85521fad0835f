// The screenshot's portable half: CRC, quantiser, nearest-colour mapping and the PNG file, decoded
// back with zlib (and by ImageMagick where it is installed).
#include "crash_report/ui/ConvertTo8Bit.h"
#include "crash_report/ui/NearestColourMap.h"
#include "crash_report/ui/OctreePalette.h"
#include "crash_report/ui/PngCrc32.h"
#include "crash_report/ui/PngWriter.h"
#include "tests/crash_report/ui/dialogs/PngDecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

namespace scryer {
namespace {

using pngtest::DecodePng;

// Computes a PNG chunk CRC the way the format defines it. The register starts at all ones, runs
// over the four type bytes and then the data, and is complemented at the end. PngCrc32 neither
// presets nor complements, so callers pass 0xFFFFFFFF and apply ~ themselves.
uint32_t ChunkCrc(const std::string& type, const std::vector<uint8_t>& data)
{
    uint32_t crc = PngCrc32(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(type.data()), 4);
    return ~PngCrc32(crc, data.data(), data.size());
}

TEST(PngCrc32, KnownVectorsAndZlibAgreement)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for the nine ASCII digits. 0xAE426082 is the
    // CRC every IEND chunk carries, since its data is empty.
    EXPECT_EQ(~PngCrc32(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(ChunkCrc("IEND", {}), 0xAE426082u);
    // Running in pieces gives the same as one run; random lengths against zlib's table.
    std::mt19937 random(7);
    // The sizes include zero, odd lengths and one above 64 KiB. zlib's crc32 applies the preset
    // and complement itself, so it is compared with the complemented running value.
    for (size_t size : {0u, 1u, 3u, 255u, 4096u, 70001u}) {
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = uint8_t(random());
        const uint32_t whole = ~PngCrc32(0xFFFFFFFF, bytes.data(), size);
        EXPECT_EQ(whole, uint32_t(crc32(0, bytes.data(), uInt(size)))) << size;
        const size_t half = size / 2;
        // The register left by the first half seeds the second half with no complement in between.
        // For size 1 the first piece is empty and must leave the register unchanged.
        const uint32_t pieces = ~PngCrc32(PngCrc32(0xFFFFFFFF, bytes.data(), half), bytes.data() + half, size - half);
        EXPECT_EQ(pieces, whole) << size;
    }
}

// A 0xRRGGBB pixel grid whose rows are Stride entries apart. Padding adds unused columns after
// each row, so the code under test must honour Width rather than Stride.
struct Picture {
    uint32_t Width, Height;
    size_t Stride;
    std::vector<uint32_t> Pixels;
    Picture(uint32_t w, uint32_t h, size_t padding = 0) : Width(w), Height(h), Stride(w + padding), Pixels(Stride * h)
    {
    }
    uint32_t& At(uint32_t x, uint32_t y) { return Pixels[y * Stride + x]; }
    PixelImageView View() const { return {Pixels.data(), Width, Height, Stride}; }
};

// Runs the whole path: quantise to an indexed picture, then write the PNG into memory with the
// given IDAT buffer size. A failed write is reported as a test failure, while whatever bytes were
// written are still returned.
std::vector<uint8_t> Encode(const Picture& picture, size_t buffer = PngIdatBufferSize)
{
    ByteStream stream;
    EXPECT_TRUE(WritePngStream(stream, ConvertTo8Bit(picture.View()), buffer));
    return stream;
}

TEST(PngWriter, ChunkSequenceHeaderAndPaddedPalette)
{
    Picture picture(3, 2);
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    // i % 3 and i / 3 lay the six colours out row by row, so i = 4 lands at (1, 1).
    for (uint32_t i = 0; i < 6; ++i)
        picture.At(i % 3, i / 3) = colours[i];
    const auto file = Encode(picture);
    const auto png = DecodePng(file);
    ASSERT_EQ(png.Error, "");
    std::vector<std::string> types;
    for (const auto& chunk : png.Chunks)
        types.push_back(chunk.Type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    // IHDR bytes: width 3 and height 2 as big-endian 32-bit values, bit depth 8, colour type 3
    // (indexed), then zero compression, filter and interlace methods.
    EXPECT_EQ(png.Chunks[0].Data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 3, 0, 0, 0}));
    EXPECT_EQ(png.Chunks.back().Crc, 0xAE426082u);
    for (const auto& chunk : png.Chunks)
        EXPECT_EQ(chunk.Crc, ChunkCrc(chunk.Type, chunk.Data)) << chunk.Type;
    // Six colours fill six entries; the other 250 are black.
    std::set<uint32_t> used;
    for (size_t i = 0; i < 256; ++i) {
        // Each palette entry is three bytes. The shifts rebuild 0xRRGGBB so the entry can be
        // compared with the picture's colours.
        const uint32_t c = uint32_t(png.Palette[i * 3]) << 16 | png.Palette[i * 3 + 1] << 8 | png.Palette[i * 3 + 2];
        if (i >= 6)
            EXPECT_EQ(c, 0u) << i;
        else
            used.insert(c);
    }
    EXPECT_EQ(used, std::set<uint32_t>(colours, colours + 6));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(png.Colour(i % 3, i / 3), colours[i]) << i;
}

TEST(PngWriter, OnePixelWideRowsHoldFilterAndOneIndex)
{
    for (uint32_t height : {1u, 5u}) {
        Picture picture(1, height, 3); // padding columns differ and must not matter
        for (uint32_t y = 0; y < height; ++y) {
            picture.At(0, y) = 0x102030 * (y + 1);
            // With padding 3 the stride is 4, so Pixels[y * 4 + p] for p = 1..3 addresses row y's
            // padding columns. They get colours unlike any real pixel.
            for (int p = 1; p < 4; ++p)
                picture.Pixels[y * 4 + p] = 0xABCDEF + p;
        }
        // A one-pixel indexed row still occupies four bytes, so the writer must emit only the
        // filter byte and the single index, not the row's padding.
        EXPECT_EQ(EightBitStride(1), 4u);
        const auto indexed = ConvertTo8Bit(picture.View());
        EXPECT_EQ(indexed.ColourCount, height); // the padding took no palette slot
        const auto png = DecodePng(Encode(picture));
        ASSERT_EQ(png.Error, "");
        ASSERT_EQ(png.Rows.size(), height);
        for (uint32_t y = 0; y < height; ++y) {
            ASSERT_EQ(png.Rows[y].size(), 2u);
            // Filter byte 0 means the row is stored unfiltered.
            EXPECT_EQ(png.Rows[y][0], 0);
            EXPECT_EQ(png.Colour(0, y), 0x102030 * (y + 1));
        }
    }
}

TEST(PngWriter, RoundTripKeepsUpTo256ColoursExactly)
{
    Picture picture(37, 23); // odd width: rows carry padding in the indexed picture
    std::mt19937 random(11);
    std::vector<uint32_t> colours(256);
    // Picking from at most 256 colours needs no palette reduction, so every pixel must come back
    // exactly; duplicates among the random values only lower the count.
    for (auto& c : colours)
        c = random() & 0xFFFFFF;
    for (uint32_t y = 0; y < picture.Height; ++y)
        for (uint32_t x = 0; x < picture.Width; ++x)
            picture.At(x, y) = colours[random() % 256];
    const auto png = DecodePng(Encode(picture));
    ASSERT_EQ(png.Error, "");
    for (uint32_t y = 0; y < picture.Height; ++y) {
        EXPECT_EQ(png.Rows[y][0], 0);
        for (uint32_t x = 0; x < picture.Width; ++x)
            ASSERT_EQ(png.Colour(x, y), picture.At(x, y)) << x << "," << y;
    }
}

TEST(PngWriter, LargeOutputSplitsIntoFullIdatChunks)
{
    // A million random 24-bit pixels give far more than 256 colours and compress poorly, so the
    // stream is long enough to need several IDAT chunks.
    Picture picture(1024, 1024);
    std::mt19937 random(3);
    for (auto& p : picture.Pixels)
        p = random() & 0xFFFFFF;
    const auto file = Encode(picture);
    const auto png = DecodePng(file);
    ASSERT_EQ(png.Error, "");
    std::vector<size_t> idat;
    for (const auto& chunk : png.Chunks)
        if (chunk.Type == "IDAT")
            idat.push_back(chunk.Data.size());
    ASSERT_GE(idat.size(), 2u);
    // Every IDAT but the last must be full at 0x3FFFF bytes. The last holds the remainder and is
    // never empty.
    for (size_t i = 0; i + 1 < idat.size(); ++i)
        EXPECT_EQ(idat[i], 0x3FFFFu);
    EXPECT_GT(idat.back(), 0u);
    EXPECT_LE(idat.back(), 0x3FFFFu);
    // The same picture gives the same bytes.
    EXPECT_EQ(Encode(picture), file);
}

TEST(PngWriter, StreamEndingOnBufferBoundaryWritesNoEmptyChunk)
{
    Picture picture(64, 64);
    std::mt19937 random(5);
    for (auto& p : picture.Pixels)
        p = random() & 0xFFFFFF;
    // Learn the compressed size, then use buffers that divide it exactly.
    const auto once = DecodePng(Encode(picture, 1 << 20));
    ASSERT_EQ(once.Error, "");
    // With a 1 MiB buffer the whole stream fits one IDAT, which is Chunks[2] after IHDR and PLTE.
    const size_t total = once.Chunks[2].Data.size();
    for (size_t divisor : {1u, 2u, 3u, 4u, 5u, 7u}) {
        // Only divisors that split the stream exactly are tried. If total were 12000, divisor 7
        // would be skipped, and divisor 3 would use 4000-byte buffers and expect three full chunks
        // with no empty fourth.
        if (total % divisor)
            continue;
        const size_t buffer = total / divisor;
        const auto png = DecodePng(Encode(picture, buffer));
        ASSERT_EQ(png.Error, "") << buffer;
        size_t chunks = 0;
        for (const auto& chunk : png.Chunks)
            if (chunk.Type == "IDAT") {
                ++chunks;
                EXPECT_EQ(chunk.Data.size(), buffer);
            }
        EXPECT_EQ(chunks, divisor);
    }
}

TEST(PngWriter, RejectsEmptyPicture)
{
    ByteStream stream;
    // A default IndexedImage has nothing to write, and the writer must report failure rather than
    // emit a file.
    EXPECT_FALSE(WritePngStream(stream, IndexedImage{}));
}

TEST(OctreePalette, ManyColoursStayWithin256EntriesAndMapToNearest)
{
    struct Case {
        const char* Name;
        uint32_t (*Make)(uint32_t x, uint32_t y, std::mt19937& random);
    };
    // The three inputs differ in colour count. The gradient has 4096 distinct colours, since red
    // and green each follow one coordinate. Noise has nearly one colour per pixel, and greys vary
    // only along x, giving 64 shades.
    const Case cases[] = {
        {"gradient 4096",
         [](uint32_t x, uint32_t y, std::mt19937&) { return (x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 4 & 0xFF); }},
        {"noise", [](uint32_t, uint32_t, std::mt19937& random) { return uint32_t(random()) & 0xFFFFFF; }},
        {"greys", [](uint32_t x, uint32_t, std::mt19937&) { return (x & 0xFF) * 0x010101u; }},
    };
    for (const auto& c : cases) {
        // Padding 2 checks that both the palette builder and the converter read only Width
        // columns.
        Picture picture(64, 64, 2);
        std::mt19937 random(1);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                picture.At(x, y) = c.Make(x, y, random);
        Palette256 palette;
        size_t maxLeaves = 0;
        const size_t count = BuildOctreePalette(picture.View(), palette, &maxLeaves);
        // The leaf count may briefly reach 257 before a reduction brings it back within 256.
        EXPECT_LE(maxLeaves, 257u) << c.Name;
        EXPECT_GE(count, 1u) << c.Name;
        EXPECT_LE(count, 256u) << c.Name;
        const auto indexed = ConvertTo8Bit(picture.View());
        // ConvertTo8Bit must arrive at the same palette size as a direct build, so that its
        // indexes can be checked against the directly built palette.
        EXPECT_EQ(indexed.ColourCount, count) << c.Name;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const uint32_t rgb = picture.At(x, y);
                const uint8_t index = indexed.Row(y)[x];
                ASSERT_LT(index, count) << c.Name;
                // Squared RGB distance. The chosen index must be no farther than any entry, so
                // ties with other entries are allowed.
                auto distance = [&](size_t i) {
                    const int dr = int(rgb >> 16) - palette[i].Red, dg = int(rgb >> 8 & 0xFF) - palette[i].Green,
                              db = int(rgb & 0xFF) - palette[i].Blue;
                    return dr * dr + dg * dg + db * db;
                };
                for (size_t i = 0; i < count; ++i)
                    ASSERT_LE(distance(index), distance(i)) << c.Name;
            }
        Palette256 again;
        // Building again from the same picture must give the same count and entries, and passing
        // no leaf counter must not change the result.
        EXPECT_EQ(BuildOctreePalette(picture.View(), again), count);
        EXPECT_EQ(again, palette) << c.Name;
    }
}

TEST(OctreePalette, LeavesComeDepthFirstInChildOrderWithIntegerAverages)
{
    // Without reductions the order follows the colour bits from the top bit down.
    Picture few(4, 1);
    few.At(0, 0) = 0xFFFFFF;
    few.At(1, 0) = 0x000000;
    few.At(2, 0) = 0x800000;
    few.At(3, 0) = 0x000080;
    Palette256 palette;
    // At the top level black falls in child 0, blue 0x80 in child 1, red 0x80 in child 4 and white
    // in child 7. Depth-first order therefore gives black, blue, red, white, and a single-colour
    // leaf averages to its exact colour.
    ASSERT_EQ(BuildOctreePalette(few.View(), palette), 4u);
    EXPECT_EQ(palette[0], (PaletteEntry{0, 0, 0}));
    EXPECT_EQ(palette[1], (PaletteEntry{0, 0, 0x80}));
    EXPECT_EQ(palette[2], (PaletteEntry{0x80, 0, 0}));
    EXPECT_EQ(palette[3], (PaletteEntry{0xFF, 0xFF, 0xFF}));

    // 257 colours: red 0..128, blue 0 or 1. Red's and blue's lowest bits part at the last level,
    // so each level-7 node holds four leaves. The deepest list's head is the last pixel's lone
    // node (merging nothing, no leaf less), then the node made before it, whose four leaves
    // become one with the integer averages: red (126+126+127+127)/4, blue 2/4.
    Picture many(257, 1);
    for (uint32_t i = 0; i < 257; ++i)
        many.At(i, 0) = (i / 2) << 16 | (i & 1);
    // Merging four leaves into one removes three, so 257 colours end as 254 entries.
    ASSERT_EQ(BuildOctreePalette(many.View(), palette), 254u);
    // Entries ahead of the merged leaf stay exact: entry 251 is pixel 251, red 125 and blue 1.
    EXPECT_EQ(palette[251], (PaletteEntry{125, 0, 1}));
    EXPECT_EQ(palette[252], (PaletteEntry{126, 0, 0}));
    // The last pixel, red 128 and blue 0, keeps its own leaf at the end.
    EXPECT_EQ(palette[253], (PaletteEntry{128, 0, 0}));

    // Later pixels under the merged node join that leaf and make none below it: two new colours
    // elsewhere then fit without another reduction.
    Picture more(263, 1);
    std::copy(many.Pixels.begin(), many.Pixels.end(), more.Pixels.begin());
    // The first four colours fall under the merged node and add no leaves. The two near-whites add
    // two, bringing 254 to 256 without another reduction.
    const uint32_t extra[6] = {126 << 16, 126 << 16 | 1, 127 << 16, 127 << 16 | 1, 0xFFFFFE, 0xFFFFFF};
    std::copy(extra, extra + 6, more.Pixels.begin() + 257);
    size_t maxLeaves = 0;
    ASSERT_EQ(BuildOctreePalette(more.View(), palette, &maxLeaves), 256u);
    // The peak is still the 257 reached during the reduction the first 257 pixels cause.
    EXPECT_EQ(maxLeaves, 257u);
    EXPECT_EQ(palette[252], (PaletteEntry{126, 0, 0}));
    EXPECT_EQ(palette[253], (PaletteEntry{128, 0, 0}));
    EXPECT_EQ(palette[254], (PaletteEntry{255, 255, 254}));
    EXPECT_EQ(palette[255], (PaletteEntry{255, 255, 255}));
}

TEST(NearestColourMap, TiesGoToTheLowerIndexAndCacheKeepsFullColours)
{
    // Entries past the count of 3 stay zero and must not be considered.
    Palette256 palette{};
    palette[0] = {0, 0, 0};
    palette[1] = {10, 10, 10};
    palette[2] = {255, 255, 255};
    // Worked cases: 0x050505 is 75 from both black and grey 10, and the tie goes to index 0.
    // 0x858585 is 3·123² from grey 10 and 3·122² from white, so index 2 wins.
    NearestColourMap map(palette, 3);
    const struct {
        uint32_t Rgb;
        uint8_t Index;
    } table[] = {
        {0x000000, 0},
        {0x050505, 0},
        {0x060606, 1},
        {0x0A0A0A, 1},
        {0x808080, 1},
        {0x818181, 1},
        {0x858585, 2},
        {0xFFFFFF, 2},
        // Same 5-5-5 slot as 0x000000 but a different colour: nearest to 1, not the cached 0.
        {0x070707, 1},
        {0x000000, 0},
    };
    // Queries run in table order, so 0x070707 comes after 0x000000 has filled their shared slot,
    // and 0x000000 is asked again afterwards.
    for (const auto& row : table)
        EXPECT_EQ(map.IndexOf(row.Rgb), row.Index) << std::hex << row.Rgb;
}

TEST(NearestColourMap, AgreesWithAFullSearchForEveryColourTried)
{
    // Palettes with duplicates (ties) and clustered entries, against a plain search of all entries.
    std::mt19937 random(29);
    // Counts 1 and 256 cover the smallest and the fullest palettes.
    for (size_t count : {1u, 2u, 17u, 256u}) {
        Palette256 palette{};
        // Every fifth entry copies the one three places back, making exact duplicates. Red lies in
        // 96..159 and blue is a multiple of 16, so entries cluster and many queries fall near
        // ties.
        for (size_t i = 0; i < count; ++i)
            palette[i] = i % 5 == 4
                             ? palette[i - 3]
                             : PaletteEntry{uint8_t(random() % 64 + 96), uint8_t(random()), uint8_t(random() & 0xF0)};
        NearestColourMap map(palette, count);
        for (int n = 0; n < 200000; ++n) {
            const uint32_t rgb = random() & 0xFFFFFF;
            size_t best = 0;
            // 1 << 30 exceeds the largest possible squared distance, 3 × 255² = 195075, so the
            // first entry always becomes the best.
            int bestDistance = 1 << 30;
            for (size_t i = 0; i < count; ++i) {
                const int dr = int(rgb >> 16) - palette[i].Red, dg = int(rgb >> 8 & 0xFF) - palette[i].Green,
                          db = int(rgb & 0xFF) - palette[i].Blue;
                // Strict less-than keeps the lowest index among equal distances, the tie rule the
                // map must follow.
                if (dr * dr + dg * dg + db * db < bestDistance)
                    bestDistance = dr * dr + dg * dg + db * db, best = i;
            }
            ASSERT_EQ(map.IndexOf(rgb), best) << count << " " << std::hex << rgb;
        }
    }
}

// ImageMagick as an independent reader, where installed.
TEST(PngWriter, ImageMagickReadsTheFile)
{
    // The shell's command -v exits non-zero when identify is not on the path, and the test is
    // skipped then.
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ImageMagick";
    Picture picture(50, 30);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 50; ++x)
            picture.At(x, y) = x < 25 ? 0x336699 : 0xCC0000;
    const std::string path = testing::TempDir() + "scryer_png_identify.png";
    const auto file = Encode(picture);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // The format prints width, height, bit depth, image type and number of distinct colours. Two
    // solid halves should read as an 8-bit palette image with 2 colours.
    const std::string command = "identify -format '%w %h %z %[type] %k' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    // Reads up to 255 bytes of identify's output with stderr merged and compares it exactly, so
    // any warning text fails the test.
    const size_t got = fread(line, 1, sizeof line - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(line, got), "50 30 8 Palette 2");
    std::remove(path.c_str());
}

} // namespace
} // namespace scryer
