/*
 * Tests the Base64 routines in three ways: published RFC 4648 vectors, malformed input, and random
 * buffers. Each vector must encode and decode, and each random buffer must decode back from its
 * own encoding byte for byte. The malformed cases fix how lenient decoding is. A length that is
 * not a multiple of four gives nothing. Padding ends the data. Characters outside the alphabet
 * decode as zero bits.
 */
#include "crash_report/base/SBase64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace scryer;

TEST(SBase64, Rfc4648VectorsBothWays)
{
    const char* vectors[][2] = {{"", ""},
                                {"f", "Zg=="},
                                {"fo", "Zm8="},
                                {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="},
                                {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}};
    for (auto& v : vectors) {
        EXPECT_EQ(Base64Encode(v[0]), v[1]);
        EXPECT_EQ(Base64Decode(v[1]), v[0]);
    }
    // The bits 11111011 11111111 10111111 split into 62, 63, 62, 63, which are the two characters
    // only this alphabet uses.
    const unsigned char high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64EncodeBuffer(high, 3), "+/+/");
}

TEST(SBase64, DecodeEdges)
{
    struct Row {
        const char* in;
        std::string out;
    } rows[] = {
        {"Zm9vY", ""}, // not a multiple of 4
        {"", ""},
        {"====", std::string(1, '\0')}, // 3 - 2 bytes
        {"AB=C", std::string(1, '\0')}, // inconsistent padding: 1 byte, nothing past it
        {"Zm9=", std::string("fo")},
        {"!!!!", std::string(3, '\0')}, // outside the alphabet counts as 0
        {"Zm9v\xFF\xFF\xFF\xFF", std::string("foo") + std::string(3, '\0')},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Base64Decode(row.in), row.out) << row.in;
}

TEST(SBase64, RandomBuffersRoundTripWithoutLineBreaks)
{
    // A fixed seed gives the same buffers on every run, so a failing size can be reproduced.
    std::mt19937 random(15);
    // The step grows with the size: 0 to 7 one by one, then 9, 11, 13 and so on. This covers every
    // remainder mod 3 early and reaches 3000 in few rounds.
    for (size_t size = 0; size <= 3000; size += 1 + size / 7) {
        std::string buffer(size, '\0');
        for (char& c : buffer)
            c = static_cast<char>(random());
        std::string encoded = Base64EncodeBuffer(buffer.data(), buffer.size());
        // Output is padded to whole groups: 4 bytes give (4+2)/3*4 = 8 characters.
        ASSERT_EQ(encoded.size(), (size + 2) / 3 * 4);
        ASSERT_EQ(encoded.find_first_of("\r\n"), std::string::npos); // one line, whatever the length
        ASSERT_EQ(Base64Decode(encoded), buffer) << size;
    }
}
