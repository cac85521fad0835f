/*
 * Opens an existing file for reading with share mode 0, so other opens fail until destruction. A
 * failed open leaves Held() false.
 */
#include "tests/crash_report/transports/ExclusiveFile.h"

#include <windows.h>

ExclusiveFile::ExclusiveFile(const std::string& path)
{
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = h != INVALID_HANDLE_VALUE;
    handle_ = held_ ? h : nullptr;
}

ExclusiveFile::~ExclusiveFile()
{
    if (held_)
        CloseHandle(handle_);
}
