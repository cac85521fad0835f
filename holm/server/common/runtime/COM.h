// Reference-counted interfaces in the binary layout of the system's component model: the same
// GUIDs, the same slot order, slots 0-2 in the stdcall convention. They are declared here, in
// both builds, so that no portable header needs the system's headers, and under names of their own
// so that they never hide the system's declarations where both are in scope. Windows-edge code
// that meets the system's types (a VARIANT's IUnknown, a system IStream, a GUID constant) converts
// at that one point with ComCast or AsGuid: the same object or bytes under the other name.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// Interface slots from 3 on use the register convention of the other modules.
#include "holm/server/common/runtime/orvRegister.h"

#if defined(_WIN32) && defined(__i386__)
#define ORV_STDCALL __attribute__((stdcall))
#else
#define ORV_STDCALL
#endif

namespace orv {

using HResult = int32_t;

// An interface identity, byte for byte the system's GUID.
struct TGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(TGUID) == 16);

inline bool operator==(const TGUID& a, const TGUID& b) { return std::memcmp(&a, &b, sizeof(TGUID)) == 0; }
inline bool operator!=(const TGUID& a, const TGUID& b) { return !(a == b); }

inline constexpr HResult kS_OK = 0;
inline constexpr HResult kS_FALSE = 1;
inline constexpr HResult kE_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult kE_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult kE_FAIL = static_cast<HResult>(0x80004005u);

// The system's IUnknown.
struct IInterface {
    virtual HResult ORV_STDCALL QueryInterface(const TGUID& iid, void** object) = 0;
    virtual uint32_t ORV_STDCALL AddRef() = 0;
    virtual uint32_t ORV_STDCALL Release() = 0;
};

enum ComSeekOrigin : uint32_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// The part of the system's IStream the framework uses (its ISequentialStream slots, then Seek
// and SetSize); the remaining slots follow SetSize there and are never called here. The 64-bit
// arguments travel as the system's LARGE_INTEGER and ULARGE_INTEGER do.
struct IComStream : IInterface {
    virtual HResult ORV_STDCALL Read(void* buffer, uint32_t count, uint32_t* done) = 0;
    virtual HResult ORV_STDCALL Write(const void* buffer, uint32_t count, uint32_t* done) = 0;
    virtual HResult ORV_STDCALL Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual HResult ORV_STDCALL SetSize(uint64_t newSize) = 0;
};

inline constexpr TGUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID kIID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The same interface pointer under the other declaration of its type (ours <-> the system's).
template <class To, class From> To* ComCast(From* p) { return reinterpret_cast<To*>(p); }

// A GUID of the system's declaration as ours: the same 16 bytes.
template <class Guid> const TGUID& AsGuid(const Guid& g)
{
    static_assert(sizeof(Guid) == sizeof(TGUID));
    return reinterpret_cast<const TGUID&>(g);
}

// The reference-counted object behind one interface I (I::Guid names it). Starts at count 0:
// the first holder takes the first reference; the last Release frees it.
template <class I> class TInterfacedObject : public I {
public:
    HResult ORV_STDCALL QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return kE_POINTER;
        if (iid == kIID_IUnknown || iid == I::Guid) {
            *object = static_cast<I*>(this);
            AddRef();
            return kS_OK;
        }
        *object = nullptr;
        return kE_NOINTERFACE;
    }
    uint32_t ORV_STDCALL AddRef() override { return ++refCount_; }
    uint32_t ORV_STDCALL Release() override
    {
        uint32_t n = --refCount_;
        if (n == 0)
            delete this;
        return n;
    }
    uint32_t RefCount() const { return refCount_; }

protected:
    TInterfacedObject() = default;
    virtual ~TInterfacedObject() = default;

private:
    std::atomic<uint32_t> refCount_{0};
};

} // namespace orv
