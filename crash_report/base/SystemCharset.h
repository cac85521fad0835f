// The character set (a font's lfCharSet value) of the system's ANSI code page, and that code page.
#pragma once

#include <cstdint>

namespace scryer {

// From the default ANSI code page of the user's locale (the process's ANSI code page when the
// locale does not tell); 0 (ANSI_CHARSET) when the code page has no character set.
uint8_t SystemAnsiCharset();

// The code page the library's texts (reports, logs) are written in: the process's ANSI code page;
// 1252 outside Windows, where the texts are Windows-1252.
unsigned TextCodePage();

} // namespace scryer
