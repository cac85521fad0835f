/*
 * Windows forms of the options file helpers: the file is created only when it does not yet exist,
 * a random value comes from std::random_device, and the process id is returned.
 */
#include "crash_report/leaks/LeakOptionsFile.h"

#include <windows.h>

#include <random>

namespace scryer {

bool CreateExclusiveFile(const std::string& path, const std::string& bytes)
{
    // CREATE_NEW fails when the file exists; share mode 0 keeps every other handle out while it is
    // written.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure, and the file is then deleted.
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    if (!ok)
        DeleteFileA(path.c_str());
    return ok;
}

uint64_t UnpredictableNumber()
{
    // Two 32-bit draws make the 64 bits, the first in the high half.
    std::random_device device;
    return uint64_t(device()) << 32 | device();
}

uint32_t CurrentProcessNumber() { return GetCurrentProcessId(); }

} // namespace scryer
