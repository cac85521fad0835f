#include "middleware_client/ProcessInfo.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

std::string ProcessInfoBlockName(uint32_t processId)
{
    return "TAMARINDUS_GLOBAL_PROCESS_INFO_" + std::to_string(processId);
}

std::string ParseProcessInfoBlock(const uint8_t* block, size_t size)
{
    if (!block || size < 4)
        return "";
    auto length = static_cast<int32_t>(block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24);
    if (length <= 0)
        return "";
    size_t n = std::min(static_cast<size_t>(length), size - 4);
    return std::string(reinterpret_cast<const char*>(block + 4), n);
}

#ifdef _WIN32
// Opened or created (backed by the paging file) and mapped for reading on first use, then kept
// until the process ends: every request reads it, and mapping it each time costs more than the
// request under Wine.
static const uint8_t* ProcessInfoView()
{
    static const uint8_t* const view = []() -> const uint8_t* {
        const std::string name = ProcessInfoBlockName(GetCurrentProcessId());
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(ProcessInfoBlockSize), name.c_str());
        if (!mapping)
            return nullptr;
        const void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, ProcessInfoBlockSize);
        if (!mapped)
            CloseHandle(mapping);
        return static_cast<const uint8_t*>(mapped);
    }();
    return view;
}
#endif

std::string ReadProcessInfoText()
{
#ifdef _WIN32
    return ParseProcessInfoBlock(ProcessInfoView(), ProcessInfoBlockSize);
#else
    return "";
#endif
}

} // namespace orv
