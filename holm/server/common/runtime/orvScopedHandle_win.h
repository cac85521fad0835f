// Windows only: one owned Win32 handle, closed once with the function its kind needs.
#pragma once

#include <windows.h>

namespace orv {

// Empty when null or INVALID_HANDLE_VALUE (the two ways Win32 calls report no handle).
template <class H, auto Close> class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(H handle) : handle_(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    H Get() const { return handle_; }
    explicit operator bool() const { return Valid(handle_); }
    // For calls that hand the handle out through a pointer; closes the one held before.
    H* Put()
    {
        Reset();
        return &handle_;
    }
    H Release()
    {
        H handle = handle_;
        handle_ = H{};
        return handle;
    }
    void Reset(H handle = H{})
    {
        if (Valid(handle_))
            Close(handle_);
        handle_ = handle;
    }

private:
    static bool Valid(H handle) { return handle && reinterpret_cast<HANDLE>(handle) != INVALID_HANDLE_VALUE; }

    H handle_{};
};

using KernelHandle = ScopedHandle<HANDLE, &::CloseHandle>;
using ChangeNotificationHandle = ScopedHandle<HANDLE, &::FindCloseChangeNotification>;
using RegistryKey = ScopedHandle<HKEY, &::RegCloseKey>;

} // namespace orv
