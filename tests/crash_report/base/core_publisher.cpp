// A module of its own that publishes options in the shared mapping, for the cross-module test.
#include "crash_report/options/SharedOptionsMapping.h"

#include <windows.h>

namespace {

HMODULE g_self = nullptr;

} // namespace

extern "C" int __stdcall PublishFromModule(const char* data, int size)
{
    return scryer::PublishSharedOptions(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_self)),
                                        std::string(data, static_cast<size_t>(size)));
}

extern "C" void __stdcall CloseFromModule() { scryer::CloseSharedOptions(); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_self = instance;
    if (reason == DLL_PROCESS_DETACH)
        scryer::CloseSharedOptions();
    return TRUE;
}
