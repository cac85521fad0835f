// Reference-counted interfaces with COM layout: the real IUnknown under Windows (so system
// interfaces such as IStream mix freely), a replica with the same slots natively. Include this
// only where interfaces are declared or implemented: under Windows it brings in <unknwn.h>.
// Rules for interfaces that cross a module boundary: single inheritance from IUnknown, every
// method ORV_STDCALL (or ORV_REGISTER where the other side expects it), no virtual destructor,
// placeholder methods for unused slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <unknwn.h>
#define ORV_STDCALL __stdcall
namespace orv {
using IUnknown = ::IUnknown;
using GUID = ::GUID;
using HRESULT = ::HRESULT;
using ULONG = ::ULONG;
} // namespace orv
#else
#define ORV_STDCALL
namespace orv {
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using HRESULT = int32_t;
using ULONG = uint32_t;

struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
} // namespace orv
#endif

// Register calling convention of the other modules: arguments 1-3 in EAX, EDX, ECX, the rest
// on the stack popped by the callee. GCC pushes stack arguments right to left, so declare
// them in reverse order. Natively (no such convention) it is empty.
#if defined(_WIN32) && defined(__i386__)
#define ORV_REGISTER __attribute__((regparm(3), stdcall))
#else
#define ORV_REGISTER
#endif

namespace orv {

constexpr HRESULT HResultOk = 0;
constexpr HRESULT HResultFalse = 1;
constexpr HRESULT HResultNoInterface = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT HResultPointer = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT HResultFail = static_cast<HRESULT>(0x80004005u);

namespace detail {
constexpr uint32_t HexDigit(char c)
{
    return c >= '0' && c <= '9' ? uint32_t(c - '0')
         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                : throw "bad hex digit in GUID";
}
constexpr uint32_t HexAt(const char* text, int at, int digits)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = v * 16 + HexDigit(text[at + i]);
    return v;
}
} // namespace detail

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" at compile time.
constexpr GUID MakeGuid(const char (&text)[39])
{
    using detail::HexAt;
    return GUID{HexAt(text, 1, 8), uint16_t(HexAt(text, 10, 4)), uint16_t(HexAt(text, 15, 4)),
                {uint8_t(HexAt(text, 20, 2)), uint8_t(HexAt(text, 22, 2)), uint8_t(HexAt(text, 25, 2)),
                 uint8_t(HexAt(text, 27, 2)), uint8_t(HexAt(text, 29, 2)), uint8_t(HexAt(text, 31, 2)),
                 uint8_t(HexAt(text, 33, 2)), uint8_t(HexAt(text, 35, 2))}};
}

constexpr bool IsEqualGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

inline constexpr GUID IID_OrvUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");

// Owning interface pointer: AddRef on copy, Release on destruction.
template <class T>
class IntfPtr {
public:
    IntfPtr() = default;
    IntfPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    IntfPtr(const IntfPtr& o) : IntfPtr(o.p_) {}
    IntfPtr(IntfPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~IntfPtr() { Reset(); }
    IntfPtr& operator=(IntfPtr o) noexcept { std::swap(p_, o.p_); return *this; }

    // Takes over a reference the caller already holds (e.g. from QueryInterface).
    static IntfPtr Adopt(T* p) { IntfPtr r; r.p_ = p; return r; }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(p_, nullptr); }

    // QueryInterface for another interface; empty when not supported.
    template <class U>
    IntfPtr<U> Query(const GUID& iid) const
    {
        void* out = nullptr;
        if (p_ && p_->QueryInterface(iid, &out) == HResultOk && out)
            return IntfPtr<U>::Adopt(static_cast<U*>(out));
        return {};
    }

private:
    T* p_ = nullptr;
};

// Implementation base: thread-safe reference count, deleted at zero. Objects start at 0; the
// first IntfPtr takes the first reference.
template <class Intf>
class RefCounted : public Intf {
public:
    ULONG ORV_STDCALL AddRef() override { return ++refs_; }
    ULONG ORV_STDCALL Release() override
    {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    ULONG RefCount() const { return refs_; }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    // QueryInterface helper: answers IUnknown and the listed interface ids with this object.
    template <class... Ids>
    HRESULT AnswerQuery(const GUID& iid, void** object, const Ids&... ids)
    {
        if (!object)
            return HResultPointer;
        if (IsEqualGuid(iid, IID_OrvUnknown) || (IsEqualGuid(iid, ids) || ...)) {
            *object = static_cast<Intf*>(this);
            AddRef();
            return HResultOk;
        }
        *object = nullptr;
        return HResultNoInterface;
    }

private:
    std::atomic<ULONG> refs_{0};
};

} // namespace orv
