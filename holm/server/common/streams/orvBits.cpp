/*
 * Grows and checks a word-packed bit set, and reads and writes its stream form. Set calls GrowTo
 * when the index is past the end, and GrowTo calls SetSize. The stream form stores whole words
 * only, so a set read back has a size rounded up to a multiple of 32.
 */
#include "holm/server/common/streams/orvBits.h"

#include "holm/server/common/streams/orvStreamIO.h"

#include <algorithm>
#include <limits>

namespace orv {

using namespace streamio;

// --- TBits ----------------------------------------------------------------------------------

namespace {
[[noreturn]] void BitsError() { throw EBitsError("Bit index out of bounds"); }
} // namespace

void TBits::SetSize(int32_t bits)
{
    if (bits < 0)
        BitsError();
    // Rounds up to whole words: 33 bits need (33 + 31) / 32 = 2 words.
    size_t words = (static_cast<size_t>(bits) + 31) / 32;
    if (words != words_.size()) {
        // New words start all ones, which is why added bits read as set.
        std::vector<uint32_t> grown(words, 0xFFFFFFFFu);
        std::copy_n(words_.begin(), std::min(words, words_.size()), grown.begin());
        words_.swap(grown);
    }
    size_ = bits;
}

void TBits::GrowTo(int32_t index)
{
    // int32 max is refused because index + 1 would overflow.
    if (index < 0 || index == std::numeric_limits<int32_t>::max())
        BitsError();
    SetSize(index + 1);
}

void TBits::IndexError() { BitsError(); }

void TBits::SetAll(bool value) { std::fill(words_.begin(), words_.end(), value ? 0xFFFFFFFFu : 0u); }

void TBits::WriteToStream(Stream& stream) const
{
    const int32_t bytes = ByteSize();
    // 252 bytes is 63 words, or 2016 bits; the buffer holds the count byte plus those 252 bytes.
    if (bytes > 252) // the count is one byte and always whole words
        throw EBitsError("Too many bits to write a bit set to a stream");
    uint8_t out[253];
    out[0] = static_cast<uint8_t>(bytes);
    for (size_t i = 0; i < words_.size(); ++i)
        EncodeUInt32(words_[i], out + 1 + i * 4);
    stream.WriteBuffer(out, bytes + 1);
}

void TBits::ReadFromStream(Stream& stream)
{
    uint8_t count;
    stream.ReadBuffer(&count, 1);
    // For example, a count of 8 reads two words and gives a size of 64 bits.
    if (count % 4 != 0) // a writer always stores whole words
        throw EBitsError("Corrupt bit set in stream");
    uint8_t in[252];
    stream.ReadBuffer(in, count);
    SetSize(count / 4 * 32);
    for (size_t i = 0; i < words_.size(); ++i)
        words_[i] = DecodeUInt32(in + i * 4);
}

} // namespace orv
