// CRC-16, MD5 and the TEA/CBC cipher against known vectors and as each other's inverse.
#include "crash_report/base/SEncrypt.h"
#include "crash_report/base/SHash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace scryer {
namespace {

std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string text;
    char part[3];
    for (size_t i = 0; i < n; ++i) {
        // Two lowercase hex digits per byte; `part` holds the two digits and the terminator.
        std::snprintf(part, sizeof(part), "%02x", bytes[i]);
        text += part;
    }
    return text;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(CrashHash, Crc16Xmodem)
{
    // These are the known CRC-16/XMODEM values, including the check value 0x31C3 for "123456789";
    // empty input leaves the initial 0.
    EXPECT_EQ(Crc16("abc"), 0x9DD6);
    EXPECT_EQ(Crc16("123456789"), 0x31C3);
    EXPECT_EQ(Crc16(""), 0);
}

TEST(CrashHash, Md5SuiteOfItsRfc)
{
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        const Md5Digest digest = Md5(c.input.data(), c.input.size());
        // The digest is compared as lowercase hex, in the byte order it was produced.
        EXPECT_EQ(Hex(digest.data(), digest.size()), c.digest) << c.input;
    }
}

TEST(CrashCipher, KeyOfTheEmptyPasswordIsItsMd5ReadBigEndian)
{
    // The key is the MD5 digest split into four 32-bit words, first byte most significant: d4 1d
    // 8c d9 gives 0xd41d8cd9.
    EXPECT_EQ(DeriveKey(""), (TeaKey{0xd41d8cd9, 0x8f00b204, 0xe9800998, 0xecf8427e}));
    TTeaKeyCache cache;
    const TeaKey first = cache.SetTeaKey("secret");
    // The same password gives the same key again, and switching to another password and back still
    // gives the first key.
    EXPECT_EQ(cache.SetTeaKey("secret"), first);
    EXPECT_NE(cache.SetTeaKey("other"), first);
    EXPECT_EQ(cache.SetTeaKey("secret"), first);
}

TEST(CrashCipher, VectorsOfTheIndependentModel)
{
    uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Enciphers a single 8-byte block of 0xFF in place with the empty password's key.
    TeaEncipherBlock(DeriveKey(""), block);
    EXPECT_EQ(Hex(block, 8), "30be7fa3ad6ef24f");

    const struct {
        const char* password;
        std::vector<uint8_t> plain;
        const char* cipher;
    } cases[] = {
        {"", Bytes("abc"), "51dc1c"},                            // tail only
        {"", Bytes("HelloWorld!!"), "8b71e155ae2d13fdcbf2b7ab"}, // one block and a 4-byte tail
        {"secret", Bytes("SCore.Init"), "a4899a66c2c8d5c358bc"},
        {"secret", {0x10, 0xAB, 0x0F, 0x10}, "e183557f"}, // the check value
    };
    for (const auto& c : cases) {
        const TeaKey key = DeriveKey(c.password);
        std::vector<uint8_t> cipher(c.plain.size()), back(c.plain.size());
        TeaEncryptBuffer(key, c.plain.data(), cipher.data(), cipher.size());
        EXPECT_EQ(Hex(cipher.data(), cipher.size()), c.cipher);
        TeaDecryptBuffer(key, cipher.data(), back.data(), back.size());
        EXPECT_EQ(back, c.plain);
    }
}

TEST(CrashCipher, DecipherUndoesEncipherForEveryLengthUpTo40InPlaceAndOut)
{
    const TeaKey key = DeriveKey("secret");
    // Lengths 0 to 40 cover empty input, every tail length from 0 to 7 and up to five full blocks.
    for (size_t length = 0; length <= 40; ++length) {
        std::vector<uint8_t> plain(length);
        for (size_t i = 0; i < length; ++i)
            plain[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> cipher(length), out(length);
        TeaEncryptBuffer(key, plain.data(), cipher.data(), length);
        // The "changed" check is limited to inputs with at least one full block.
        if (length >= 8) {
            EXPECT_NE(cipher, plain) << length;
        }
        TeaDecryptBuffer(key, cipher.data(), out.data(), length);
        EXPECT_EQ(out, plain) << length;
        std::vector<uint8_t> inPlace = cipher;
        // The same buffer is both source and destination, to check in-place decryption.
        TeaDecryptBuffer(key, inPlace.data(), inPlace.data(), length);
        EXPECT_EQ(inPlace, plain) << length;
    }
}

} // namespace
} // namespace scryer
