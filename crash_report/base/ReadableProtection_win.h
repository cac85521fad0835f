// Which page protections can be read without faulting (Windows units only).
#pragma once

#include <windows.h>

namespace scryer {

inline bool ReadableProtection(DWORD protect)
{
    switch (protect) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false; // includes every value with PAGE_GUARD or PAGE_NOCACHE set
    }
}

} // namespace scryer
