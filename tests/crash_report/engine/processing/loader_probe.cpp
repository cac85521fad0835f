// A module whose DllMain reports an exception through the processing module while the system's
// loader lock is held: no thread can start then.
#include <windows.h>

namespace {
int g_result = -1;
}

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
        if (HMODULE processing = GetModuleHandleA("processing_module.dll"))
            if (auto raise = reinterpret_cast<int (*)()>(
                    reinterpret_cast<void*>(GetProcAddress(processing, "ProcessingRaiseNow"))))
                g_result = raise();
    return TRUE;
}

int ProbeResult() { return g_result; }

} // extern "C"
