// Windows only: the reference-counted object behind one of the system's own COM interfaces (the
// framework's interfaces use TInterfacedObject of COM.h).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace orv {

// Starts with one reference, its creator's; the last Release frees it. QueryInterface answers
// IUnknown and whatever Implements accepts, always with the same pointer.
template <class I> class TComObject : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid != IID_IUnknown && !Implements(iid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    virtual ~TComObject() = default;

protected:
    // The interfaces besides IUnknown the object answers.
    virtual bool Implements(REFIID) const { return false; }

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace orv
