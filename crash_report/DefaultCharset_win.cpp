/*
 * Maps the user's default ANSI code page to a GDI charset number, falling back to the process code
 * page, and returns 0 when no charset matches.
 */
#include "crash_report/DefaultCharset.h"

#include <windows.h>

#include <cstdlib>

namespace scryer {

uint8_t DefaultCharset()
{
    char text[7] = {};
    UINT codePage = 0;
    // The number is kept only if the whole text parses as decimal; otherwise GetACP supplies the
    // code page.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, 6) > 0) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        if (end != text && *end == 0)
            codePage = static_cast<UINT>(value);
    }
    if (codePage == 0)
        codePage = GetACP();
    CHARSETINFO info = {};
    // With TCI_SRCCODEPAGE the code page is passed as the pointer's value itself, not through
    // memory.
    if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(codePage)), &info, TCI_SRCCODEPAGE))
        return 0;
    return static_cast<uint8_t>(info.ciCharset);
}

} // namespace scryer
