/*
 * Native version of the test stream: a reference-counted stream that forwards every call to a
 * MemoryStream filled with the given bytes. It answers IUnknown and IStream queries with itself,
 * adding a reference each time. It starts with the single reference handed to the caller and
 * deletes itself when Release drops the count to zero.
 */
#include "tests/holm/server/common/streams/BytesIStream.h"

#include "holm/server/common/runtime/orvClasses.h"

namespace orvtest {

namespace {

using namespace orv;

class BytesIStream final : public IComStream {
public:
    explicit BytesIStream(const std::string& bytes) : data_(bytes) {}
    HResult QueryInterface(const TGUID& iid, void** object) override
    {
        if (iid == kIID_IUnknown || iid == kIID_IStream) {
            *object = static_cast<IComStream*>(this);
            AddRef();
            return kS_OK;
        }
        *object = nullptr;
        return kE_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    HResult Read(void* buffer, uint32_t count, uint32_t* done) override
    {
        const uint32_t n = static_cast<uint32_t>(data_.Read(buffer, static_cast<int32_t>(count)));
        if (done)
            *done = n;
        // A short read, such as one at the end of the data, returns S_FALSE, with done holding the
        // bytes actually read.
        return n == count ? kS_OK : kS_FALSE;
    }
    HResult Write(const void* buffer, uint32_t count, uint32_t* done) override
    {
        const uint32_t n = static_cast<uint32_t>(data_.Write(buffer, static_cast<int32_t>(count)));
        if (done)
            *done = n;
        return kS_OK;
    }
    HResult Seek(int64_t move, uint32_t origin, uint64_t* position) override
    {
        const int64_t p = data_.Seek(move, static_cast<SeekOrigin>(origin));
        if (position)
            *position = static_cast<uint64_t>(p);
        return kS_OK;
    }
    HResult SetSize(uint64_t size) override
    {
        data_.SetSize(static_cast<int64_t>(size));
        return kS_OK;
    }

private:
    MemoryStream data_;
    // Starts at one: the reference NewBytesIStream returns to its caller.
    uint32_t refs_ = 1;
};

} // namespace

IComStream* NewBytesIStream(const std::string& bytes) { return new BytesIStream(bytes); }

} // namespace orvtest
