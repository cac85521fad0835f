// Hostile blocks through DecompressBlock, and the same bytes as compressor input, which must come
// back unchanged. Buffers are sized exactly so the sanitizer sees any byte out of bounds.
#include "holm/server/common/fastlzw/fastlzw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Decoding into `capacity` bytes either fails cleanly or returns the size produced.
bool TryDecompress(const uint8_t* data, size_t size, size_t capacity, std::vector<uint8_t>& out)
{
    out.assign(capacity, 0);
    try {
        out.resize(orv::DecompressBlock(data, size, out.data(), capacity));
        return true;
    } catch (const orv::EFastLzwError&) {
        return false;
    }
}

void CheckDecompress(const uint8_t* data, size_t size)
{
    // As large as a dictionary record may grow; anything more is refused as overflow.
    constexpr size_t kCapacity = 65536;
    std::vector<uint8_t> full;
    if (!TryDecompress(data, size, kCapacity, full))
        return;
    // The capacity check is exact: the produced size fits, one byte less does not.
    std::vector<uint8_t> again;
    if (!TryDecompress(data, size, full.size(), again) || again != full)
        std::abort();
    if (!full.empty() && TryDecompress(data, size, full.size() - 1, again))
        std::abort();
}

void CheckRoundTrip(const uint8_t* data, size_t size)
{
    const size_t count = std::min(size, orv::kFastLzwMaxCount);
    std::vector<uint8_t> block(count + orv::kFastLzwTargetSlack);
    orv::FastLzwHashTable table;
    const size_t blockSize = orv::CompressBlock(data, block.data(), count, table);
    if (blockSize > count + 1)
        std::abort();
    std::vector<uint8_t> back(count);
    if (orv::DecompressBlock(block.data(), blockSize, back.data(), count) != count ||
        (count && std::memcmp(back.data(), data, count) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckDecompress(data, size);
    CheckRoundTrip(data, size);
    return 0;
}
