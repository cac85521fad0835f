// Whole-buffer inflate against real zlib streams, whole, cut and damaged.
#include "crash_report/transports/SZlib2.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace scryer;

namespace {

// Compression is level 9. compressBound gives the largest size compress2 can produce, and
// compress2 writes the real size back into size, which the resize then trims to.
std::string Compress(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        uLong(data.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

std::string RandomBytes(size_t n)
{
    // The fixed seed makes every run see the same bytes. Random bytes barely compress, so each
    // packed stream is about as long as its data.
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

TEST(DecompressBuffer, RoundTrips)
{
    // 255, 256 and 257 sit on both sides of 256, the smallest first capacity in CapacityRule, and
    // 0 gives an empty stream.
    for (size_t n : {0, 1, 255, 256, 257, 4096, 100000}) {
        const std::string data = RandomBytes(n);
        const std::string packed = Compress(data);
        EXPECT_EQ(DecompressBuffer(packed.data(), packed.size()), data) << n;
    }
    // This is 50 MiB of one letter. The check below asks for better than 500:1 packing, and the
    // inflate must give back every byte.
    const std::string big(50u << 20, 'z'); // about 1000:1
    const std::string packed = Compress(big);
    EXPECT_LT(packed.size(), big.size() / 500);
    EXPECT_EQ(DecompressBuffer(packed.data(), packed.size()), big);
}

TEST(DecompressBuffer, DamagedStreamsRaise)
{
    const std::string packed = Compress(RandomBytes(5000));
    // A stream cut to half its bytes, or to none, ends before its end marker and must raise rather
    // than return partial output.
    EXPECT_THROW(DecompressBuffer(packed.data(), packed.size() / 2), EZLibError);
    EXPECT_THROW(DecompressBuffer(packed.data(), 0), EZLibError);
    std::string corrupt = packed;
    // Flipping bits in two middle bytes breaks the stream without changing its length.
    corrupt[packed.size() / 2] ^= 0x55;
    corrupt[packed.size() / 2 + 1] ^= 0x55;
    EXPECT_THROW(DecompressBuffer(corrupt.data(), corrupt.size()), EZLibError);
    const std::string junk = "not a zlib stream";
    EXPECT_THROW(DecompressBuffer(junk.data(), junk.size()), EZLibError);
    const std::string huge = Compress(std::string(1u << 20, 'a'));
    // This inflates to 1 MiB against a limit of 1000, so it must raise rather than return a
    // shortened buffer.
    EXPECT_THROW(DecompressBuffer(huge.data(), huge.size(), 1000), EZLibError);
}

TEST(DecompressBuffer, CheckZlibResult)
{
    // Success codes come back as given, and every error code in the table below raises with its
    // own text.
    EXPECT_EQ(CheckZlibResult(Z_STREAM_END), Z_STREAM_END);
    EXPECT_EQ(CheckZlibResult(Z_OK), Z_OK);
    try {
        CheckZlibResult(Z_DATA_ERROR);
        FAIL();
    } catch (const EZLibError& e) {
        EXPECT_STREQ(e.what(), zError(Z_DATA_ERROR));
    }
    // zlib's table, indexed 2 - code: -7 is its last entry, an empty text; beyond it no read.
    const struct {
        int code;
        const char* text;
    } texts[] = {{Z_ERRNO, "file error"},
                 {Z_STREAM_ERROR, "stream error"},
                 {Z_DATA_ERROR, "data error"},
                 {Z_MEM_ERROR, "insufficient memory"},
                 {Z_BUF_ERROR, "buffer error"},
                 {Z_VERSION_ERROR, "incompatible version"},
                 {-7, ""},
                 {-100, "unknown zlib error"}};
    for (const auto& t : texts) {
        try {
            CheckZlibResult(t.code);
            ADD_FAILURE() << t.code;
        } catch (const EZLibError& e) {
            EXPECT_STREQ(e.what(), t.text) << t.code;
        }
    }
}

TEST(DecompressBuffer, CapacityRule)
{
    const size_t limit = 1u << 20;
    const struct {
        size_t input;
        std::vector<size_t> sizes; // the first, then each growth
    } cases[] = {
        {0, {256, 512, 1024}}, {1, {256, 512}},
        {256, {256, 512}},     {257, {512, 1024, 2048}},
        {1000, {1024, 2048}},  {limit - 1, {limit, limit}},
        {3 * limit, {limit}},  {600000, {600064, limit, limit}},
    };
    for (const auto& c : cases) {
        // size starts at 0 for the first call, and each later call passes the last result back in.
        // The table expects the input rounded up to a multiple of 256, at least 256 (1000 gives
        // 1024, 600000 gives 600064), then doubling, capped at the limit (600064 doubled passes
        // 1<<20, so it gives the limit twice).
        size_t size = 0;
        for (size_t expected : c.sizes) {
            size = DecompressCapacity(c.input, size, limit);
            EXPECT_EQ(size, expected) << c.input;
        }
    }
}

} // namespace
