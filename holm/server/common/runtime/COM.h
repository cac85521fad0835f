// Reference-counted interfaces. Under Win32 these are the system's own COM types (IUnknown,
// IStream); natively a minimal replica with the same names and slot order, so portable code can
// implement and call them the same way in both builds.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <objidl.h>
#else

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

#define STDMETHODCALLTYPE

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

struct LARGE_INTEGER {
    int64_t QuadPart;
};
struct ULARGE_INTEGER {
    uint64_t QuadPart;
};

enum STREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct ISequentialStream : IUnknown {
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* done) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* done) = 0;
};

// The part of IStream the framework uses; the remaining slots of the system interface follow
// SetSize there and are never called here.
struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
};

#endif

// Interface slots from 3 on use the register convention of the other modules.
#include "holm/server/common/runtime/orvRegister.h"

namespace orv {

inline constexpr GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The reference-counted object behind one interface I (I::Guid names it). Starts at count 0:
// the first holder takes the first reference; the last Release frees it.
template <class I>
class TInterfacedObject : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(iid, kIID_IUnknown) || IsEqualGUID(iid, I::Guid)) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --refCount_;
        if (n == 0)
            delete this;
        return n;
    }
    ULONG RefCount() const { return refCount_; }

protected:
    TInterfacedObject() = default;
    virtual ~TInterfacedObject() = default;

private:
    std::atomic<ULONG> refCount_{0};
};

} // namespace orv
