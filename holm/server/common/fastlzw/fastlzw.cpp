#include "holm/server/common/fastlzw/fastlzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orv {

namespace {

constexpr uint8_t kStored = 0x80;
constexpr uint8_t kCompressed = 0x40;
constexpr size_t kMaxDistance = 4095;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kMinRun = 16;
constexpr size_t kMaxRun = 4095;
constexpr unsigned kGroupItems = 16;
constexpr uint16_t kEmpty = 0xFFFF;

[[noreturn]] void RaiseTruncated()
{
    throw EFastLzwError("fastlzw: corrupt block (an item runs past the end of the block)");
}

[[noreturn]] void RaiseOverflow() { throw EFastLzwError("fastlzw: corrupt block (output larger than the buffer)"); }

[[noreturn]] void RaiseBeforeStart()
{
    throw EFastLzwError("fastlzw: corrupt block (copy from before the start of the output)");
}

inline unsigned Hash(const uint8_t* p)
{
    const uint32_t key = ((((uint32_t(p[0]) << 4) ^ p[1]) << 4) ^ p[2]);
    return ((key * 40543u) >> 4) & 0xFFF;
}

inline void PutBigEndian16(uint8_t* p, unsigned value)
{
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

inline unsigned GetBigEndian16(const uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }

// Equal leading bytes of `a` and `b`, at most `limit`. Eight at a time where the bytes are there:
// the first differing bit of the words gives the count without a branch per byte.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit)
{
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (limit - n >= 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + size_t(std::countr_zero(x ^ y) / 8);
            n += 8;
        }
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Copies `length` bytes from `distance` back. A distance shorter than the length repeats the bytes
// just written, so those go byte by byte; from 8 back, whole words never overlap their source.
inline void CopyMatch(uint8_t* to, size_t distance, size_t length)
{
    const uint8_t* from = to - distance;
    size_t i = 0;
    if (distance >= 8) {
        for (; i + 8 <= length; i += 8)
            std::memcpy(to + i, from + i, 8);
    }
    for (; i < length; ++i)
        to[i] = from[i];
}

// The match search, inlined into the compressor's loop.
inline bool Probe(const uint8_t* source, size_t position, size_t count, size_t& matchPosition, size_t& length,
                  FastLzwHashTable& table)
{
    // With fewer than three bytes left nothing can match; hashing would read past the input.
    if (position >= count || count - position < kMinMatch)
        return false;
    uint16_t& entry = table[Hash(source + position)];
    // Entries are read as signed 16-bit: empty (0xFFFF) and positions from 32768 on are never
    // candidates. The range test also keeps a table left over from another block harmless.
    const int32_t candidate = int16_t(entry);
    const int32_t here = int32_t(position);
    entry = uint16_t(position);
    if (candidate < 0 || candidate >= here || size_t(here - candidate) > kMaxDistance)
        return false;
    const size_t n = MatchLength(source + candidate, source + position, std::min(kMaxMatch, count - position));
    if (n < kMinMatch)
        return false;
    matchPosition = size_t(candidate);
    length = n;
    return true;
}

} // namespace

bool FindMatch(const uint8_t* source, size_t position, size_t count, size_t& matchPosition, size_t& length,
               FastLzwHashTable& table)
{
    return Probe(source, position, count, matchPosition, length, table);
}

size_t CompressBlock(const uint8_t* source, uint8_t* target, size_t count, FastLzwHashTable& table)
{
    if (count > kFastLzwMaxCount)
        throw EFastLzwError("fastlzw: block too large to compress (more than 65535 bytes)");
    table.fill(kEmpty);
    target[0] = kCompressed;
    size_t controlAt = 1;
    size_t out = 3;
    size_t in = 0;
    unsigned control = 0;
    unsigned items = 0;
    // Runs until the input is done or the block has stopped paying; one item may still land
    // past `count`, which the caller's slack absorbs.
    while (in < count && out <= count) {
        if (items == kGroupItems) {
            PutBigEndian16(target + controlAt, control);
            controlAt = out;
            out += 2;
            control = 0;
            items = 0;
        }
        control <<= 1;
        ++items;
        const uint8_t byte = source[in];
        const size_t runLimit = std::min(count - in, kMaxRun);
        size_t run = 1;
        while (run < runLimit && source[in + run] == byte)
            ++run;
        size_t matchAt;
        size_t length;
        if (run >= kMinRun) {
            target[out] = 0;
            target[out + 1] = uint8_t((run - kMinRun) >> 8);
            target[out + 2] = uint8_t(run - kMinRun);
            target[out + 3] = byte;
            out += 4;
            in += run;
            control |= 1;
        } else if (Probe(source, in, count, matchAt, length, table)) {
            PutBigEndian16(target + out, unsigned(in - matchAt) << 4 | unsigned(length - kMinMatch));
            out += 2;
            in += length;
            control |= 1;
        } else {
            target[out++] = byte;
            ++in;
        }
    }
    PutBigEndian16(target + controlAt, control << (kGroupItems - items));
    if (out > count) {
        target[0] = kStored;
        if (count)
            std::memcpy(target + 1, source, count);
        return count + 1;
    }
    return out;
}

size_t DecompressBlock(const uint8_t* source, size_t blockSize, uint8_t* target, size_t capacity)
{
    if (blockSize < 2)
        return 0;
    if (source[0] == kStored) {
        const size_t n = blockSize - 1;
        if (n > capacity)
            RaiseOverflow();
        if (n)
            std::memcpy(target, source + 1, n);
        return n;
    }
    // Only 0x80 marks a stored block; any other first byte decodes as compressed.
    if (blockSize < 3)
        RaiseTruncated();
    unsigned control = GetBigEndian16(source + 1);
    unsigned bits = kGroupItems;
    size_t in = 3;
    size_t out = 0;
    while (in < blockSize) {
        if (bits == 0) {
            if (blockSize - in < 2)
                RaiseTruncated();
            control = GetBigEndian16(source + in);
            in += 2;
            bits = kGroupItems;
        }
        --bits;
        const bool copy = control & 0x8000;
        control <<= 1;
        if (!copy) {
            if (in >= blockSize)
                RaiseTruncated();
            if (out >= capacity)
                RaiseOverflow();
            target[out++] = source[in++];
            continue;
        }
        if (blockSize - in < 2)
            RaiseTruncated();
        const size_t distance = (size_t(source[in]) << 4) | (source[in + 1] >> 4);
        if (distance != 0) {
            const size_t length = (source[in + 1] & 15) + kMinMatch;
            in += 2;
            if (distance > out)
                RaiseBeforeStart();
            if (length > capacity - out)
                RaiseOverflow();
            CopyMatch(target + out, distance, length);
            out += length;
        } else {
            if (blockSize - in < 4)
                RaiseTruncated();
            const size_t length = ((size_t(source[in + 1]) << 8) | source[in + 2]) + kMinRun;
            if (length > capacity - out)
                RaiseOverflow();
            std::memset(target + out, source[in + 3], length);
            in += 4;
            out += length;
        }
    }
    return out;
}

} // namespace orv
