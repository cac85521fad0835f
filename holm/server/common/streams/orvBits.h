// The row null map: bits in 32-bit words with their stream form.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <vector>

namespace orv {

ORV_EXCEPTION_CLASS(EBitsError, Exception);

// --- TBits ----------------------------------------------------------------------------------

// Bits in 32-bit words; the stream form is one byte count (words × 4, at most 252) and the bytes.
class TBits {
public:
    int32_t Size() const { return size_; }
    void SetSize(int32_t bits); // bits added read as set
    // Inline: record sets test and set a bit per field of every row.
    void Set(int32_t index, bool value) // grows to index + 1
    {
        if (index < 0 || index >= size_)
            GrowTo(index);
        const uint32_t mask = 1u << (index & 31);
        uint32_t& word = words_[static_cast<size_t>(index) >> 5];
        word = value ? (word | mask) : (word & ~mask);
    }
    bool Get(int32_t index) const
    {
        if (index < 0 || index >= size_)
            IndexError();
        return (words_[static_cast<size_t>(index) >> 5] >> (index & 31)) & 1;
    }
    void SetAll(bool value);
    int32_t ByteSize() const { return static_cast<int32_t>(words_.size() * 4); }
    const std::vector<uint32_t>& Words() const { return words_; }

    void WriteToStream(Stream& stream) const;
    void ReadFromStream(Stream& stream);

private:
    void GrowTo(int32_t index);
    [[noreturn]] static void IndexError();

    int32_t size_ = 0;
    std::vector<uint32_t> words_;
};

} // namespace orv
