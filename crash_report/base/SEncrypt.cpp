/*
 * Implements the block cipher and the chained buffer modes built on it. Keys come from DeriveKey,
 * which reads the MD5 of the password as four big-endian words; TTeaKeyCache skips that work when
 * the same password comes again. Both buffer functions walk whole 8-byte blocks with a chaining
 * value that starts at eight 0xFF bytes. Any shorter tail goes to XorTail, so a tail needs no
 * padding and the output is as long as the input.
 */
#include "crash_report/base/SEncrypt.h"

#include "crash_report/base/SHash.h"

#include <cstring>

namespace scryer {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr uint32_t kDecipherSum = 0xC6EF3720; // 32 * kDelta
constexpr int kCycles = 32;

uint32_t LoadBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void StoreBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

using Block = std::array<uint8_t, 8>;

constexpr Block kInitialChain = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The tail is XOR-ed with the encipherment of the chaining value, in both directions.
void XorTail(const TeaKey& key, Block chain, const uint8_t* in, uint8_t* out, size_t count)
{
    // chain is passed by value, so enciphering it here leaves the caller's chaining value
    // unchanged.
    TeaEncipherBlock(key, chain.data());
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] ^ chain[i];
}

} // namespace

TeaKey DeriveKey(std::string_view password)
{
    const Md5Digest digest = Md5(password.data(), password.size());
    TeaKey key;
    for (int i = 0; i < 4; ++i)
        key[i] = LoadBigEndian(digest.data() + 4 * i);
    return key;
}

const TeaKey& TTeaKeyCache::SetTeaKey(std::string_view password)
{
    // Derives again only on the first call or when the password differs from the cached one; an
    // empty password is cached like any other.
    if (!derived_ || password_ != password) {
        key_ = DeriveKey(password);
        password_.assign(password);
        derived_ = true;
    }
    return key_;
}

void TeaEncipherBlock(const TeaKey& key, uint8_t block[8])
{
    uint32_t y = LoadBigEndian(block), z = LoadBigEndian(block + 4), sum = 0;
    // Each of the 32 cycles adds kDelta to sum before mixing, so after the loop sum equals
    // kDecipherSum, the value deciphering starts from.
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += (z << 4) + (key[0] ^ z) + (sum ^ (z >> 5)) + key[1];
        z += (y << 4) + (key[2] ^ y) + (sum ^ (y >> 5)) + key[3];
    }
    StoreBigEndian(block, y);
    StoreBigEndian(block + 4, z);
}

void TeaDecipherBlock(const TeaKey& key, uint8_t block[8])
{
    uint32_t y = LoadBigEndian(block), z = LoadBigEndian(block + 4), sum = kDecipherSum;
    // Undoes the encipher cycles in reverse order: z before y, with sum stepped down after each
    // cycle.
    for (int i = 0; i < kCycles; ++i) {
        z -= (y << 4) + (key[2] ^ y) + (sum ^ (y >> 5)) + key[3];
        y -= (z << 4) + (key[0] ^ z) + (sum ^ (z >> 5)) + key[1];
        sum -= kDelta;
    }
    StoreBigEndian(block, y);
    StoreBigEndian(block + 4, z);
}

void TeaDecryptBuffer(const TeaKey& key, const void* source, void* destination, size_t length)
{
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    Block chain = kInitialChain;
    size_t at = 0;
    // length - at cannot wrap, because at grows by 8 only while at least 8 bytes remain. Each
    // block gives plaintext = decipher(cipher) XOR the previous cipher block.
    for (; length - at >= 8; at += 8) {
        Block cipher;
        std::memcpy(cipher.data(), in + at, 8); // kept before an in-place write overwrites it
        Block plain = cipher;
        TeaDecipherBlock(key, plain.data());
        for (int i = 0; i < 8; ++i)
            out[at + i] = plain[i] ^ chain[i];
        // The next block chains from this ciphertext, which is why it was copied before out could
        // overwrite it.
        chain = cipher;
    }
    if (at < length)
        XorTail(key, chain, in + at, out + at, length - at);
}

void TeaEncryptBuffer(const TeaKey& key, const void* source, void* destination, size_t length)
{
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    Block chain = kInitialChain;
    size_t at = 0;
    // Each block computes chain = encipher(chain XOR plain), writes it out and keeps it as the
    // next chaining value.
    for (; length - at >= 8; at += 8) {
        for (int i = 0; i < 8; ++i)
            chain[i] ^= in[at + i];
        TeaEncipherBlock(key, chain.data());
        std::memcpy(out + at, chain.data(), 8);
    }
    // The tail uses the last ciphertext block as its chain, the same value TeaDecryptBuffer holds
    // at that point, so decrypting undoes the XOR exactly.
    if (at < length)
        XorTail(key, chain, in + at, out + at, length - at);
}

} // namespace scryer
