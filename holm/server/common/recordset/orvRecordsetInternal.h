// TorvRecordset's private pieces, shared by the files its members are split into: the per-field
// edit state, the index lock and a few small helpers.
#pragma once

#include "holm/server/common/recordset/orvRecordset.h"

#include <cstring>
#include <limits>

namespace orv {

namespace recordset_internal {

constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

inline std::string_view TextUpToZero(const std::string& buffer)
{
    const void* zero = std::memchr(buffer.data(), 0, buffer.size());
    size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - buffer.data()) : buffer.size();
    return std::string_view(buffer.data(), n);
}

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
};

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
