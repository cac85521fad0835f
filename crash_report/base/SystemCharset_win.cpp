/*
 * Reads the locale's default ANSI code page, falling back to GetACP when the text is missing or
 * does not parse. TranslateCharsetInfo then maps the code page, passed as the pointer value
 * itself, to a charset.
 */
#include "crash_report/base/SystemCharset.h"

#include <windows.h>

#include <cstdlib>

namespace scryer {

uint8_t SystemAnsiCharset()
{
    char text[8] = {};
    UINT codePage = 0;
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text) > 0)
        codePage = static_cast<UINT>(std::strtoul(text, nullptr, 10));
    if (codePage == 0)
        codePage = GetACP();
    CHARSETINFO info = {};
    if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(codePage)), &info, TCI_SRCCODEPAGE))
        return 0;
    return static_cast<uint8_t>(info.ciCharset);
}

unsigned TextCodePage() { return GetACP(); }

} // namespace scryer
