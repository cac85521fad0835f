// The connection library on Windows: orvconn.dll bound by name, and the user told in a message
// box when it is missing.
#include "middleware_client/orvClientConn.h"

#include <memory>
#include <type_traits>

#include <windows.h>

namespace orv {

IConnLibrary* platform::BoundConnLibrary()
{
    // Bound once and kept until the program ends; the module is freed with it.
    static std::unique_ptr<TDllConnLibrary> dll;
    if (!dll) {
        auto candidate = std::make_unique<TDllConnLibrary>();
        if (!candidate->Bind("orvConn"))
            return nullptr;
        dll = std::move(candidate);
    }
    return dll.get();
}

void platform::ShowConnLibraryMissing(const char* text) { MessageBoxA(nullptr, text, "", MB_OK); }

void platform::EndProgram() { ExitProcess(1); }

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

} // namespace orv
