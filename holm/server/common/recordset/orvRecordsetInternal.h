// TorvRecordset's private pieces, shared by the files its members are split into: the per-field
// edit state, the index lock and a few small helpers.
#pragma once

#include "holm/server/common/recordset/orvRecordset.h"

#include <cstring>
#include <limits>

namespace orv {

namespace recordset_internal {

constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// Row images are mostly short texts: below this many bytes a plain loop or a fixed-size move
// costs less than a call into the C library.
constexpr size_t kShortBytes = 16;

// A short run of n bytes (n from sizeof(Word) to twice that) as its first and last words,
// which overlap unless n is twice the word: two fixed-size moves instead of a loop or a call.
template <class Word> struct Ends {
    Word head, tail;
    Ends(const char* bytes, size_t n)
    {
        std::memcpy(&head, bytes, sizeof(Word));
        std::memcpy(&tail, bytes + n - sizeof(Word), sizeof(Word));
    }
    void Store(char* to, size_t n) const
    {
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
    }
    // Whether a byte of either word is zero (the subtraction's borrow reaches a byte's top bit
    // only through a zero byte, below the first one of them).
    bool HasZero() const { return HasZeroByte(head) || HasZeroByte(tail); }
    static bool HasZeroByte(Word v)
    {
        constexpr Word ones = static_cast<Word>(~Word(0)) / 0xFF; // 0x0101...
        return ((v - ones) & ~v & (ones << 7)) != 0;
    }
};

// The bytes of a text up to its first zero byte. A short text is looked at as two words, which
// tell without a loop that it holds no zero, as a text mostly does.
inline size_t TextLength(const char* text, size_t n)
{
    if (n > kShortBytes) {
        const void* zero = std::memchr(text, 0, n);
        return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : n;
    }
    if (n >= 8 ? !Ends<uint64_t>(text, n).HasZero() : n >= 4 && !Ends<uint32_t>(text, n).HasZero())
        return n;
    for (size_t i = 0; i < n; ++i)
        if (text[i] == 0)
            return i;
    return n;
}

inline std::string_view TextUpToZero(const std::string& buffer)
{
    return std::string_view(buffer.data(), TextLength(buffer.data(), buffer.size()));
}

// memcpy of bytes that do not overlap, without a call for short ones.
inline void CopyBytes(char* to, const char* from, size_t n)
{
    if (n > kShortBytes)
        std::memcpy(to, from, n);
    else if (n >= 8)
        Ends<uint64_t>(from, n).Store(to, n);
    else if (n >= 4)
        Ends<uint32_t>(from, n).Store(to, n);
    else
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
}

// Whether n bytes at a and b are equal; false for runs longer than a short text, which are not
// compared (callers then treat them as changed).
inline bool SameShortBytes(const char* a, const char* b, size_t n)
{
    if (n > kShortBytes)
        return false;
    if (n >= 8) {
        const Ends<uint64_t> x(a, n), y(b, n);
        return x.head == y.head && x.tail == y.tail;
    }
    if (n >= 4) {
        const Ends<uint32_t> x(a, n), y(b, n);
        return x.head == y.head && x.tail == y.tail;
    }
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// A text field's image at out: its int32 length and its bytes up to the first zero; returns its
// end. out has room for 4 + the buffer's size.
[[gnu::always_inline]] inline char* PutTextImage(const std::string& buffer, char* out)
{
    const size_t n = TextLength(buffer.data(), buffer.size());
    StoreInt32(out, static_cast<int32_t>(n));
    CopyBytes(out + 4, buffer.data(), n);
    return out + 4 + n;
}

// Bit i of a null map's words (a set bit is a null field); i must lie within the map.
inline bool NullBit(const uint32_t* words, int32_t i) { return (words[static_cast<size_t>(i) >> 5] >> (i & 31)) & 1; }

inline std::unique_ptr<Stream> NewMemoryStream() { return std::make_unique<TorvStream>(); }

// A new Wrapper over inner that owns it. Ownership passes only once the wrapper exists: when the
// wrapper's constructor raises, inner is still freed here.
template <class Wrapper, class... Args>
std::unique_ptr<Stream> OwningWrapper(std::unique_ptr<Stream> inner, Args... args)
{
    auto wrapper = std::make_unique<Wrapper>(inner.get(), args..., false);
    wrapper->SetOwnsStream(true);
    inner.release();
    return wrapper;
}

} // namespace recordset_internal

struct TorvRecordset::Field {
    const TORVSymbolDef* def = nullptr;
    ImageForm form = ImageForm::Raw;
    int32_t width = 0; // fixed image bytes; 0 for length-prefixed images
    FieldWriter writer = nullptr;
    std::unique_ptr<TorvFieldExpression> expression;
    bool computed = false;
    bool evaluated = false;
    bool evaluating = false;
    std::string buffer;
    int64_t blobRef = -1; // data-stream offset of the value's int32 length prefix
    bool blobLoaded = false;
    // Where the text's bytes sit in the row template (see Post) and how many there are; stale once
    // the buffer was written after the template was built (MarkTemplateStale).
    int32_t templateAt = 0;
    int32_t templateLength = 0;
    bool templateStale = true;
};

// Every writer of a field's buffer calls this: the row template no longer holds its bytes.
[[gnu::always_inline]] inline void TorvRecordset::MarkTemplateStale(int32_t i)
{
    Field& f = fields_[static_cast<size_t>(i)];
    if (!f.templateStale) {
        f.templateStale = true;
        if (staleFields_.size() < staleFields_.capacity())
            staleFields_.push_back(i); // no allocation: stays inline
        else
            AddStaleField(i);
    }
}

inline void TorvRecordset::CheckIndex(int32_t i) const
{
    if (i < 0 || static_cast<size_t>(i) >= fields_.size())
        RaiseIndexError(i);
}

// Lock and Unlock around one access to the index, also when it raises.
class TorvRecordset::IndexLock {
public:
    explicit IndexLock(TorvRecordset& set) : set_(set) { set_.Lock(); }
    ~IndexLock() { set_.Unlock(); }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

private:
    TorvRecordset& set_;
};

} // namespace orv
