/*
 * Supplies THashList's hashing: HashKey mixes a key's bytes into 32 bits, HashBucket folds that
 * into a bucket index, and HashBucketCount uses HashIsPrime to pick a prime bucket count.
 * Case-insensitive tables pair HashKey's upper-casing with SameTextAscii, and both fold only a-z,
 * so keys that differ only in letter case land in the same bucket and compare equal.
 */
#include "holm/server/common/lexer/GHash.h"

#include <cmath>

namespace orv {

namespace {
inline uint8_t UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }
} // namespace

uint32_t HashKey(std::string_view key, bool caseInsensitive)
{
    uint32_t h = 0;
    for (unsigned char raw : key) {
        h += caseInsensitive ? UpperAscii(raw) : raw;
        h += h << 10;
        h ^= h >> 6;
    }
    if (caseInsensitive) {
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
    }
    return h;
}

uint32_t HashBucket(uint32_t hash, uint32_t bucketCount)
{
    // The hash is read as signed, so the remainder can be negative: 0xFFFFFFFF is -1, -1 % 7 is
    // -1, and the result is bucket 1.
    int64_t rem = static_cast<int64_t>(static_cast<int32_t>(hash)) % static_cast<int64_t>(bucketCount);
    return static_cast<uint32_t>(rem < 0 ? -rem : rem);
}

bool HashIsPrime(uint32_t n)
{
    if (n < 4)
        return n == 2 || n == 3;
    if (n % 6 != 1 && n % 6 != 5)
        return false;
    const uint32_t limit = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(n))));
    for (uint32_t k = 6; k - 1 <= limit; k += 6) {
        if (n % (k - 1) == 0)
            return false;
        if (k + 1 <= limit && n % (k + 1) == 0)
            return false;
    }
    return true;
}

uint32_t HashBucketCount(int32_t capacity)
{
    if (capacity < 0)
        capacity = 0;
    // The default rounding mode rounds halves to even.
    uint32_t n = static_cast<uint32_t>(std::nearbyint(capacity * 1.2));
    // The rounded value climbs to the next prime: capacity 10 gives 12, then 13, and capacity 0
    // gives 0, then 2.
    while (!HashIsPrime(n))
        ++n;
    return n;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(static_cast<uint8_t>(a[i])) != UpperAscii(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

} // namespace orv
