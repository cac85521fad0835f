// An IStream over given bytes for tests: the system's own stream object under Windows, a small
// memory-backed one natively. The caller owns the one reference it returns.
#pragma once

#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/runtime/orvClasses.h"

#include <string>

#ifdef _WIN32
#include <objbase.h>

inline IStream* NewBytesIStream(const std::string& bytes)
{
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK)
        return nullptr;
    ULONG done = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}
#else
class BytesIStream final : public IStream {
public:
    explicit BytesIStream(const std::string& bytes) : data_(bytes) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualGUID(iid, orv::kIID_IUnknown) || IsEqualGUID(iid, orv::kIID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* done) override
    {
        const ULONG n = static_cast<ULONG>(data_.Read(buffer, static_cast<int32_t>(count)));
        if (done)
            *done = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* done) override
    {
        const ULONG n = static_cast<ULONG>(data_.Write(buffer, static_cast<int32_t>(count)));
        if (done)
            *done = n;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        const int64_t p = data_.Seek(move.QuadPart, static_cast<orv::SeekOrigin>(origin));
        if (position)
            position->QuadPart = static_cast<uint64_t>(p);
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        data_.SetSize(static_cast<int64_t>(size.QuadPart));
        return S_OK;
    }

private:
    orv::MemoryStream data_;
    ULONG refs_ = 1;
};

inline IStream* NewBytesIStream(const std::string& bytes) { return new BytesIStream(bytes); }
#endif
