/*
 * Tests a block compressor and its decompressor against golden blocks, seeded round trips and
 * corrupt input. Helpers turn spaced hex text into bytes and build runs, repeats and seeded noise.
 * Compress gives the compressor exactly the input size plus kFastLzwTargetSlack and guards the
 * bytes after that with canaries, while Decompress keeps only the bytes reported as written.
 * FindMatch is probed on its own with a fresh table filled with 0xFFFF, primed by a call at an
 * earlier position. Errors surface as EFastLzwError, and the fault kinds are told apart by words
 * in its message.
 */
#include "holm/server/common/fastlzw/fastlzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace orv;

namespace {

// "40 80 00" -> the three bytes.
std::string Hex(const char* text)
{
    // Reads two hex digits at a time and skips spaces, so groups may be written with or without
    // spaces: "8000" and "80 00" give the same two bytes. Digits must come in pairs.
    std::string bytes;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return bytes;
}

// Repeat("ab", 3) gives "ababab"; zero times gives an empty string.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// `count` runs of 16 equal bytes, 'A', 'B', ...: one run item each.
std::string Runs16(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += std::string(16, char('A' + i));
    return s;
}

// The standard fixes the mt19937 sequence for a given seed, so a seed gives the same bytes
// everywhere and a golden case can embed them; each byte comes from one draw converted to char.
std::string Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(rng());
    return s;
}

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kCanaryBytes = 16;

// Compresses into exactly count + slack bytes and checks nothing was written beyond them.
std::string Compress(const std::string& input)
{
    // The first input.size() + kFastLzwTargetSlack bytes are the room the compressor may use; the
    // 16 bytes after them start as 0xA5 and must still read 0xA5 afterwards, so any write past the
    // slack fails the test.
    std::vector<uint8_t> target(input.size() + kFastLzwTargetSlack + kCanaryBytes, kCanary);
    FastLzwHashTable table;
    const size_t size =
        CompressBlock(reinterpret_cast<const uint8_t*>(input.data()), target.data(), input.size(), table);
    // A stored block is one marker byte plus the input, so no result may exceed the input size +
    // 1; for the 64 noise bytes that bound is 65.
    EXPECT_LE(size, input.size() + 1);
    for (size_t i = input.size() + kFastLzwTargetSlack; i < target.size(); ++i)
        EXPECT_EQ(target[i], kCanary) << "write past the slack at " << i;
    return std::string(reinterpret_cast<const char*>(target.data()), size);
}

std::string Decompress(const std::string& block, size_t capacity)
{
    // The buffer is exactly capacity bytes, so a decoder that needs more must throw rather than
    // write; the returned count trims the string to what was produced.
    std::vector<uint8_t> target(capacity);
    const size_t n =
        DecompressBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(), target.data(), capacity);
    return std::string(reinterpret_cast<const char*>(target.data()), n);
}

} // namespace

// Expected blocks worked out by hand from the format.
TEST(FastLzw, CompressesToGoldenBlocks)
{
    // Seed 7 fixes these 64 bytes; the case expects them back unchanged behind 0x80, as a stored
    // block.
    const std::string random64 = Noise(64, 7);
    const struct {
        const char* name;
        std::string input;
        std::string block;
    } cases[] = {
        {"empty", "", Hex("80")},
        {"one byte is stored", "a", Hex("80 61")},
        {"two bytes are stored", "ab", Hex("80 61 62")},
        {"100 equal bytes: one run", std::string(100, 'x'), Hex("40 8000 00 00 54 78")},
        {"ab x50: overlapping matches", Repeat("ab", 50), Hex("40 3F00 61 62 002F 012F 012F 012F 012F 0125")},
        {"15 equal bytes: literal + distance-1 match", std::string(15, 'x'), Hex("40 4000 78 001B")},
        {"run capped at 4095, last byte literal", std::string(4096, 'x'), Hex("40 8000 00 0F EF 78 78")},
        {"two bytes after a run are literals", std::string(25, 'x') + "ab", Hex("40 8000 00 00 09 78 61 62")},
        {"control bits in item order", "a" + std::string(16, 'b') + "c" + std::string(16, 'd'),
         Hex("40 5000 61 00 00 00 62 63 00 00 00 64")},
        {"16 items: one full group", Runs16(16),
         Hex("40 FFFF 00000041 00000042 00000043 00000044 00000045 00000046 00000047 00000048"
             " 00000049 0000004A 0000004B 0000004C 0000004D 0000004E 0000004F 00000050")},
        {"17 items: second group, word left-aligned", Runs16(17),
         Hex("40 FFFF 00000041 00000042 00000043 00000044 00000045 00000046 00000047 00000048"
             " 00000049 0000004A 0000004B 0000004C 0000004D 0000004E 0000004F 00000050 8000 00000051")},
        {"output equal to the input size stays compressed", "abcdeabcde", Hex("40 0400 61 62 63 64 65 0052")},
        {"output one over the input size is stored", "abcdabcd", Hex("80") + "abcdabcd"},
        {"random bytes are stored", random64, Hex("80") + random64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string block = Compress(c.input);
        EXPECT_EQ(block, c.block);
        // Decoding the golden block with capacity equal to the input size checks that an exact fit
        // is accepted, and checks the expected block on its own even when compression went wrong.
        EXPECT_EQ(Decompress(c.block, c.input.size()), c.input);
    }
}

TEST(FastLzw, RoundTripsAnyInput)
{
    // A fixed seed keeps every trial reproducible.
    std::mt19937 rng(20261212);
    const size_t lengths[] = {0, 1, 2, 3, 4, 17, 18, 19, 100, 4095, 4096, 4097, 32767, 32768, 40000, 65535};
    const size_t runs[] = {15, 16, 17, 4095, 4096, 8191};
    const unsigned alphabets[] = {1, 2, 3, 4, 16, 256};
    for (unsigned alphabet : alphabets) {
        for (int trial = 0; trial < 24; ++trial) {
            // The first 16 trials take each listed length in turn (the list has 16 entries, so the
            // trial number indexes it directly); trials 16 to 23 draw a length in 0..65535.
            size_t length = trial < 16 ? lengths[trial] : rng() % 65536;
            std::string input;
            while (input.size() < length) {
                const char byte = char('a' + rng() % alphabet);
                // Now and then a long run of the boundary lengths, else a short piece.
                const size_t n = rng() % 8 == 0 ? runs[rng() % std::size(runs)] : 1 + rng() % 6;
                input.append(n, byte);
            }
            // Pieces are appended whole, so the string may overshoot; resize cuts it back to the
            // planned length, which can leave a last run shorter than its boundary length.
            input.resize(length);
            SCOPED_TRACE(testing::Message() << "alphabet " << alphabet << " length " << length);
            const std::string block = Compress(input);
            ASSERT_EQ(Decompress(block, length), input);
            if (length > 0) {
                // One byte less than the needed capacity must raise EFastLzwError rather than
                // return truncated output; for length 1 the capacity is 0.
                EXPECT_THROW(Decompress(block, length - 1), EFastLzwError);
            }
        }
    }
}

TEST(FastLzw, CompressRefusesBlocksOver65535Bytes)
{
    // kFastLzwMaxCount + 1 bytes is one past the largest accepted input, and the target still gets
    // the full slack, so only the size check can make the call throw.
    std::vector<uint8_t> source(kFastLzwMaxCount + 1, 'x');
    std::vector<uint8_t> target(source.size() + kFastLzwTargetSlack);
    FastLzwHashTable table;
    EXPECT_THROW(CompressBlock(source.data(), target.data(), source.size(), table), EFastLzwError);
}

TEST(FastLzw, FindMatchCandidateRules)
{
    // "abc" at 0, 4096 (4096 on), 8191 (4095 on), 32768 and 32800; dots between.
    std::string source(40000, '.');
    for (size_t at : {0, 4096, 8191, 32768, 32800})
        source.replace(at, 3, "abc");
    const auto* s = reinterpret_cast<const uint8_t*>(source.data());
    const struct {
        const char* name;
        size_t previous; // position recorded for "abc" before the probe, or 0xFFFF
        size_t position;
        size_t count;
        bool found;
        size_t length;
    } cases[] = {
        {"distance 4095, length capped at 18", 4096, 8191, source.size(), true, 18},
        {"length stops at count", 4096, 8191, 8196, true, 5},
        {"distance 4096 is too far", 0, 4096, source.size(), false, 0},
        {"positions from 32768 never serve as candidates", 32768, 32800, source.size(), false, 0},
        {"nothing recorded", 0xFFFF, 8191, source.size(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FastLzwHashTable table;
        // 0xFFFF marks an empty slot, which is why the "nothing recorded" case can skip priming
        // and expect no match.
        table.fill(0xFFFF);
        size_t matchAt = 0;
        size_t length = 0;
        if (c.previous != 0xFFFF)
            FindMatch(s, c.previous, source.size(), matchAt, length, table);
        // Worked example for "length stops at count": the probe at 8191 with count 8196 has 8196 -
        // 8191 = 5 bytes left, so length is 5 although the dots after both copies of "abc" keep
        // matching; with the full source the same probe stops at the cap of 18. The distance 8191
        // - 4096 = 4095 is accepted, while 4096 - 0 = 4096 is not.
        EXPECT_EQ(FindMatch(s, c.position, c.count, matchAt, length, table), c.found);
        if (c.found) {
            EXPECT_EQ(matchAt, c.previous);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(FastLzw, FindMatchLeavesTableAloneNearTheEnd)
{
    const uint8_t s[] = {'a', 'b', 'c', 'a', 'b'};
    FastLzwHashTable table;
    table.fill(0xFFFF);
    size_t matchAt = 0;
    size_t length = 0;
    // The snapshot is taken after this call, so whatever it records is part of the baseline.
    EXPECT_FALSE(FindMatch(s, 0, 5, matchAt, length, table));
    const FastLzwHashTable before = table;
    // Position 3 leaves only two of the five bytes, and the table must come out unchanged.
    EXPECT_FALSE(FindMatch(s, 3, 5, matchAt, length, table));
    EXPECT_EQ(table, before);
}

TEST(FastLzw, DecompressRefusesCorruptBlocks)
{
    // The enumerator values index texts below, so their order must follow it; None maps to an
    // empty text that is never checked.
    enum Fault { None, Truncated, Overflow, BeforeStart };
    const struct {
        const char* name;
        std::string block;
        size_t capacity;
        Fault fault;
        std::string output;
    } cases[] = {
        {"empty block", "", 8, None, ""},
        {"lone marker", Hex("40"), 8, None, ""},
        {"control word only", Hex("40 0000"), 8, None, ""},
        {"other first byte decodes as compressed", Hex("41 0000 61"), 8, None, "a"},
        {"stored fits exactly", Hex("80 61 62"), 2, None, "ab"},
        {"stored too large", Hex("80 61 62"), 1, Overflow, ""},
        {"control word cut", Hex("40 00"), 8, Truncated, ""},
        {"copy item cut", Hex("40 8000 00"), 8, Truncated, ""},
        {"run item cut", Hex("40 8000 00 00 54"), 200, Truncated, ""},
        {"second control word cut", Hex("40 0000") + Repeat("a", 16) + Hex("80"), 32, Truncated, ""},
        {"second control word without item", Hex("40 0000") + Repeat("a", 16) + Hex("8000"), 32, Truncated, ""},
        {"match on empty output", Hex("40 8000 0010"), 8, BeforeStart, ""},
        {"match further back than the output", Hex("40 4000 61 0020"), 8, BeforeStart, ""},
        {"match reaching back to the first byte", Hex("40 4000 61 0010"), 4, None, "aaaa"},
        {"literal past capacity", Hex("40 0000 61 62"), 1, Overflow, ""},
        {"match past capacity", Hex("40 0400 61 62 63 64 65 0052"), 9, Overflow, ""},
        {"run past capacity", Hex("40 8000 00 00 54 78"), 99, Overflow, ""},
        {"longest run the format holds", Hex("40 8000 00 0F FF 7A"), 4111, None, std::string(4111, 'z')},
    };
    const char* const texts[] = {"", "past the end of the block", "larger than the buffer",
                                 "before the start of the output"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A case without a fault must decode to c.output without throwing; a case with one
            // must throw, and its message must contain the text for that fault.
            EXPECT_EQ(Decompress(c.block, c.capacity), c.output);
            EXPECT_EQ(c.fault, None);
        } catch (const EFastLzwError& e) {
            EXPECT_NE(c.fault, None) << e.Message();
            EXPECT_NE(e.Message().find(texts[c.fault]), std::string::npos) << e.Message();
        }
    }
}
