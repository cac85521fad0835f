#include "middleware_client/ProcessInfo.h"

#include <windows.h>

namespace orv {

// Opened or created (backed by the paging file) and mapped on first use, then kept until the
// process ends: every request reads it, and mapping it each time costs more than the request
// under Wine.
uint8_t* ProcessInfoBlock()
{
    static uint8_t* const view = []() -> uint8_t* {
        const std::string name = ProcessInfoBlockName(GetCurrentProcessId());
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(ProcessInfoBlockSize), name.c_str());
        if (!mapping)
            return nullptr;
        void* mapped = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, ProcessInfoBlockSize);
        if (!mapped)
            CloseHandle(mapping);
        return static_cast<uint8_t*>(mapped);
    }();
    return view;
}

} // namespace orv
