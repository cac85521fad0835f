// The character set (a font's lfCharSet value) of the system's ANSI code page.
#pragma once

#include <cstdint>

namespace scryer {

// From the default ANSI code page of the user's locale (the process's ANSI code page when the
// locale does not tell); 0 (ANSI_CHARSET) when the code page has no character set.
uint8_t SystemAnsiCharset();

} // namespace scryer
