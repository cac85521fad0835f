#include "middleware_client/orvClientConn.h"

#include "holm/server/common/runtime/orvSysUtils.h"
#include "middleware_client/orvClientTexts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

namespace {

std::mutex bindLock;
std::atomic<IConnLibrary*> installed{nullptr};
FatalMessageSink fatalSink;

[[noreturn]] void ConnLibraryMissing()
{
    if (fatalSink) {
        fatalSink(texts::CouldNotLoadConnLibrary);
    } else {
#ifdef _WIN32
        MessageBoxA(nullptr, texts::CouldNotLoadConnLibrary, "", MB_OK);
#else
        std::fprintf(stderr, "%s\n", texts::CouldNotLoadConnLibrary);
#endif
    }
#ifdef _WIN32
    ExitProcess(1);
#else
    std::_Exit(1);
#endif
}

} // namespace

void SetFatalMessageSink(FatalMessageSink sink)
{
    std::lock_guard<std::mutex> lock(bindLock);
    fatalSink = std::move(sink);
}

void SetConnLibrary(IConnLibrary* library) { installed.store(library); }

IConnLibrary& ConnLibrary()
{
    if (IConnLibrary* library = installed.load())
        return *library;
    std::lock_guard<std::mutex> lock(bindLock);
    if (IConnLibrary* library = installed.load())
        return *library;
#ifdef _WIN32
    // Bound once and kept until the program ends; the module is freed with it.
    static std::unique_ptr<TDllConnLibrary> dll;
    if (!dll) {
        auto candidate = std::make_unique<TDllConnLibrary>();
        if (!candidate->Bind("orvConn"))
            ConnLibraryMissing();
        dll = std::move(candidate);
    }
    return *dll;
#else
    ConnLibraryMissing();
#endif
}

#ifdef _WIN32

TDllConnLibrary::~TDllConnLibrary()
{
    if (module_)
        FreeLibrary(static_cast<HMODULE>(module_));
}

bool TDllConnLibrary::Bind(const char* moduleName)
{
    HMODULE module = LoadLibraryA(moduleName);
    if (!module)
        return false;
    auto find = [module](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            reinterpret_cast<void*>(GetProcAddress(module, name)));
        return slot != nullptr;
    };
    // A missing required entry would be a call through nil later: treat it as a missing library.
    bool complete = find(useConn_, "UseConn") && find(releaseConn_, "ReleaseConn") && find(writeConn_, "WriteConn") &&
                    find(readConn_, "ReadConn") && find(setConnTimeout_, "SetConnTimeout") &&
                    find(connReconnect_, "ConnReconnect");
    find(connSetPoolSize_, "ConnSetPoolSize");
    if (!complete) {
        FreeLibrary(module);
        return false;
    }
    module_ = module;
    return true;
}

int32_t TDllConnLibrary::UseConn(const char* address, uint8_t flag) { return useConn_(address, flag); }
void TDllConnLibrary::ReleaseConn(int32_t handle) { releaseConn_(handle); }
int32_t TDllConnLibrary::WriteConn(int32_t handle, const void* buffer, int32_t count)
{
    return writeConn_(handle, buffer, count);
}
int32_t TDllConnLibrary::ReadConn(int32_t handle, void* buffer, int32_t count)
{
    return readConn_(handle, buffer, count);
}
void TDllConnLibrary::SetConnTimeout(int32_t handle, int32_t milliseconds) { setConnTimeout_(handle, milliseconds); }
void TDllConnLibrary::ConnReconnect(int32_t handle, int32_t milliseconds) { connReconnect_(handle, milliseconds); }

#endif

TClientConn::TClientConn(const std::string& address, uint8_t locatorFlag) : library_(ConnLibrary())
{
    handle_ = library_.UseConn(address.c_str(), locatorFlag);
    if (handle_ == 0)
        throw Exception(texts::CouldNotConnect + address);
}

TClientConn::~TClientConn()
{
    if (handle_ != 0)
        library_.ReleaseConn(handle_);
}

int32_t TClientConn::Read(void* buffer, int32_t count)
{
    return handle_ == 0 ? 0 : library_.ReadConn(handle_, buffer, count);
}

int32_t TClientConn::Write(const void* buffer, int32_t count)
{
    return handle_ == 0 ? 0 : library_.WriteConn(handle_, buffer, count);
}

void TClientConn::Reconnect(int32_t milliseconds)
{
    if (handle_ != 0)
        library_.ConnReconnect(handle_, milliseconds);
}

void TClientConn::SetTimeout(int32_t milliseconds)
{
    if (handle_ != 0)
        library_.SetConnTimeout(handle_, milliseconds);
}

} // namespace orv
